// The support image "kvxaux.dll" as a display driver uses it: loaded through the engine, its
// table filled by the entry point, registry services and client events called through the
// slots.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "platform/auximage/kvxaux.h"
#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"
#include "platform/win32/win32.h"

namespace {

using namespace kvxaux;

// Full path of the key that the slots reach as "kvxdisp\\Parameters", for checking their work
// directly in the platform registry.
const std::u16string kParameters = std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Parameters";

// Gives each test a reset system, a loaded image and a filled table. The helpers wrap the registry
// slots; the event tests fetch their functions through Slot.
class SupportImage : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the load so that keys and events left by an earlier test cannot
        // affect this one.
        plat::ResetSystem();
        // The engine calls take non-const strings, so the names are local arrays and not literals.
        WCHAR name[] = u"kvxaux.dll";
        image_ = EngLoadImage(name);
        ASSERT_NE(nullptr, image_);
        char entryName[] = "DSGetDriverEntryPoints";
        entry_ =
            reinterpret_cast<PFN_GetDriverEntryPoints>(EngFindImageProcAddress(image_, entryName));
        ASSERT_NE(nullptr, entry_);
        table_.fill(0);
        // The caller declares the table's size before the call, because the entry point refuses a
        // table that is too small.
        table_[kSlotSize] = kTableBytes;
        ASSERT_EQ(STATUS_SUCCESS, entry_(table_.data()));
    }
    void TearDown() override { EngUnloadImage(image_); }

    // Table entries are 32 bits wide, so an entry is widened to pointer size before it becomes a
    // function pointer. The cast is unchecked: Fn must be the type that belongs to the index.
    template <typename Fn> Fn Slot(ULONG index) const {
        return reinterpret_cast<Fn>(static_cast<ULONG_PTR>(table_[index]));
    }
    NTSTATUS CheckKey(const WCHAR* path, ULONG relativeTo = kRelativeToServices) {
        return Slot<PFN_CheckKey>(kSlotCheckKey)(relativeTo, path);
    }
    NTSTATUS CreateKey(const WCHAR* path, ULONG relativeTo = kRelativeToServices) {
        return Slot<PFN_CreateKey>(kSlotCreateKey)(relativeTo, path);
    }
    NTSTATUS Write(const WCHAR* path, const WCHAR* name, ULONG type, const void* data,
                   ULONG bytes) {
        // The slot takes a non-const pointer, hence the cast. The byte count is passed as given,
        // so strings must include their terminator in it.
        return Slot<PFN_WriteValue>(kSlotWriteValue)(kRelativeToServices, path, name, type,
                                                     const_cast<void*>(data), bytes);
    }
    // Two arguments carry the capacity. For REG_DWORD and REG_BINARY it is defaultLength, in
    // bytes; for REG_SZ the tests pass it in extra, counted in characters with the terminator.
    NTSTATUS Query(const WCHAR* path, const WCHAR* name, ULONG type, ULONG defaultLength,
                   void* destination, ULONG extra = 0) {
        return Slot<PFN_QueryValue>(kSlotQueryValue)(kRelativeToServices, path, name, type, nullptr,
                                                     defaultLength, destination, extra);
    }

    HANDLE image_ = nullptr;
    PFN_GetDriverEntryPoints entry_ = nullptr;
    std::array<ULONG, kTableWords> table_{};
};

TEST_F(SupportImage, EntryPointFillsTheUsedSlots) {
    for (ULONG slot = 1; slot < kTableWords; ++slot) {
        // Slots from kSlotCreateClientEvent to the end of the table are all expected to be filled;
        // of those below it, just the four registry slots are.
        const bool used = slot == kSlotCheckKey || slot == kSlotCreateKey ||
                          slot == kSlotQueryValue || slot == kSlotWriteValue ||
                          slot >= kSlotCreateClientEvent;
        EXPECT_EQ(used, table_[slot] != 0) << "slot " << slot;
    }
    EXPECT_EQ(kTableBytes, table_[kSlotSize]);

    // A table declared too small is refused and left alone; so is a missing one.
    std::array<ULONG, kTableWords> small{};
    // The fill pattern differs from zero, so even a slot that was merely cleared would be noticed.
    small.fill(0x55555555);
    small[kSlotSize] = kTableBytes - 4;
    // Failure codes are negative as NTSTATUS, so this accepts any error without fixing which one.
    EXPECT_LT(entry_(small.data()), 0);
    for (ULONG slot = 1; slot < kTableWords; ++slot) {
        EXPECT_EQ(0x55555555u, small[slot]) << "slot " << slot;
    }
    EXPECT_LT(entry_(nullptr), 0);
}

TEST_F(SupportImage, KeysAreRelativeToTheServicesKey) {
    EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, CheckKey(u"kvxdisp\\Parameters"));
    // One call creates the missing parents too: the check of kvxdisp\\Parameters failed before it
    // and succeeds after it.
    EXPECT_EQ(STATUS_SUCCESS, CreateKey(u"kvxdisp\\Parameters\\OpenGL"));
    EXPECT_TRUE(plat::RegKeyExists(plat::Hive::LocalMachine, kParameters + u"\\OpenGL"));
    EXPECT_EQ(STATUS_SUCCESS, CheckKey(u"kvxdisp\\Parameters"));
    EXPECT_EQ(STATUS_SUCCESS, CheckKey(u"\\KVXDISP\\parameters")) << "case and leading separator";
    EXPECT_EQ(STATUS_SUCCESS, CheckKey(u"\\Registry\\Machine\\"
                                       u"System\\CurrentControlSet\\"
                                       u"Services\\kvxdisp",
                                       kRelativeToAbsolute));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, CheckKey(u"System", kRelativeToAbsolute))
        << "absolute paths name their hive";
    // The key kvxdisp exists by now, so the refusal is due to the base value 2 and not to the
    // path.
    EXPECT_EQ(STATUS_INVALID_PARAMETER, CheckKey(u"kvxdisp", 2));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, CheckKey(nullptr));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, CreateKey(nullptr));
}

TEST_F(SupportImage, ValuesRoundTripThroughTheSlots) {
    ASSERT_EQ(STATUS_SUCCESS, CreateKey(u"kvxdisp\\Parameters"));
    // Stored as a 32-bit two's complement number: 2^32 - 8 = 0xFFFFFFF8.
    const ULONG written = 0xFFFFFFF8; // -8, a LodBias
    ASSERT_EQ(STATUS_SUCCESS, Write(u"kvxdisp\\Parameters", u"LodBias", REG_DWORD, &written, 4));

    // The value is where the platform's registry keeps the driver's settings.
    ULONG type = 0, stored = 0, bytes = 4;
    // Reading past the slots shows that the value really reached the registry, and did not merely
    // come back from the image.
    ASSERT_EQ(STATUS_SUCCESS, plat::RegQueryValue(plat::Hive::LocalMachine, kParameters, u"LodBias",
                                                  &type, &stored, &bytes));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(written, stored);

    ULONG read = 3; // the caller's default
    // The value was written as "LodBias", so this also shows that value names ignore case.
    EXPECT_EQ(STATUS_SUCCESS, Query(u"kvxdisp\\Parameters", u"lodbias", REG_DWORD, 4, &read));
    EXPECT_EQ(written, read);

    const BYTE ramp[3] = {1, 2, 3};
    ASSERT_EQ(STATUS_SUCCESS, Write(u"kvxdisp\\Parameters", u"Ramp", REG_BINARY, ramp, 3));
    BYTE binary[8];
    // The filler shows how far the query writes: a 3-byte value in an 8-byte destination changes 3
    // bytes, and the rest is not cleared.
    std::memset(binary, 0xEE, sizeof binary);
    EXPECT_EQ(STATUS_SUCCESS, Query(u"kvxdisp\\Parameters", u"Ramp", REG_BINARY, 8, binary));
    const BYTE expectedBinary[8] = {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(expectedBinary, binary, 8));

    const WCHAR text[] = u"abc";
    // sizeof gives 8 bytes here: three characters and the terminator at two bytes each.
    ASSERT_EQ(STATUS_SUCCESS, Write(u"kvxdisp\\Parameters", u"Name", REG_SZ, text, sizeof text));
    WCHAR string[8] = u"zzzzzzz";
    // A capacity of 4 is exactly enough for "abc" and its terminator. The buffer holds z's
    // beforehand, so a missing terminator would make the compared string longer.
    EXPECT_EQ(STATUS_SUCCESS, Query(u"kvxdisp\\Parameters", u"Name", REG_SZ, 0, string, 4));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(string));
}

TEST_F(SupportImage, FailedQueriesLeaveTheDestinationAlone) {
    ASSERT_EQ(STATUS_SUCCESS, CreateKey(u"kvxdisp\\Parameters"));
    const ULONG dword = 7;
    const BYTE blob[10] = {};
    const WCHAR text[] = u"abcd";
    ASSERT_EQ(STATUS_SUCCESS, Write(u"kvxdisp\\Parameters", u"Dword", REG_DWORD, &dword, 4));
    ASSERT_EQ(STATUS_SUCCESS, Write(u"kvxdisp\\Parameters", u"Blob", REG_BINARY, blob, 10));
    ASSERT_EQ(STATUS_SUCCESS, Write(u"kvxdisp\\Parameters", u"Text", REG_SZ, text, sizeof text));

    // One failing query each: its arguments and the status it must return. The label names the
    // case in the trace.
    struct Case {
        const char* what;
        const WCHAR* path;
        const WCHAR* name;
        ULONG type;
        ULONG defaultLength;
        ULONG extra;
        NTSTATUS status;
    } const cases[] = {
        {"missing value", u"kvxdisp\\Parameters", u"Nothing", REG_DWORD, 4, 0,
         STATUS_OBJECT_NAME_NOT_FOUND},
        {"missing key", u"kvxdisp\\Other", u"Dword", REG_DWORD, 4, 0, STATUS_OBJECT_NAME_NOT_FOUND},
        {"wrong type", u"kvxdisp\\Parameters", u"Dword", REG_BINARY, 4, 0,
         STATUS_OBJECT_TYPE_MISMATCH},
        {"binary larger than the destination", u"kvxdisp\\Parameters", u"Blob", REG_BINARY, 8, 0,
         STATUS_BUFFER_TOO_SMALL},
        {"string without room for its terminator", u"kvxdisp\\Parameters", u"Text", REG_SZ, 0, 4,
         STATUS_BUFFER_TOO_SMALL},
        {"unsupported type", u"kvxdisp\\Parameters", u"Dword", REG_MULTI_SZ, 4, 0,
         STATUS_INVALID_PARAMETER},
        {"no path", nullptr, u"Dword", REG_DWORD, 4, 0, STATUS_INVALID_PARAMETER},
        {"no name", u"kvxdisp\\Parameters", nullptr, REG_DWORD, 4, 0, STATUS_INVALID_PARAMETER},
        {"no capacity", u"kvxdisp\\Parameters", u"Blob", REG_BINARY, 0, 0,
         STATUS_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is larger than the capacities declared. The 10-byte Blob would fit into these
        // 16 bytes, so its refusal must come from the declared 8; likewise "abcd" needs 5
        // characters and is given 4.
        BYTE destination[16];
        std::memset(destination, 0xA7, sizeof destination);
        EXPECT_EQ(c.status, Query(c.path, c.name, c.type, c.defaultLength, destination, c.extra));
        for (BYTE b : destination) {
            ASSERT_EQ(0xA7, b);
        }
    }
    // The null destination is tested apart from the table because the loop always passes a real
    // buffer.
    EXPECT_EQ(STATUS_INVALID_PARAMETER,
              Query(u"kvxdisp\\Parameters", u"Dword", REG_DWORD, 4, nullptr));
}

TEST_F(SupportImage, WritesNeedAnExistingKeyAndValidArguments) {
    const ULONG value = 1;
    // A write does not create its key, so callers must use the create slot first.
    EXPECT_LT(Write(u"kvxdisp\\Missing", u"Value", REG_DWORD, &value, 4), 0);
    EXPECT_FALSE(plat::RegKeyExists(plat::Hive::LocalMachine,
                                    std::u16string(plat::kServicesPath) + u"\\kvxdisp\\Missing"));
    // With the key in place, the missing name or data is what causes the next two refusals.
    ASSERT_EQ(STATUS_SUCCESS, CreateKey(u"kvxdisp"));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, Write(u"kvxdisp", nullptr, REG_DWORD, &value, 4));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, Write(u"kvxdisp", u"Value", REG_DWORD, nullptr, 4));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, Write(nullptr, u"Value", REG_DWORD, &value, 4));
}

TEST_F(SupportImage, ClientEventsAreNamedForTheClient) {
    auto create = Slot<PFN_CreateClientEvent>(kSlotCreateClientEvent);
    auto signal = Slot<PFN_SignalClientEvent>(kSlotSignalClientEvent);
    auto close = Slot<PFN_CloseClientEvent>(kSlotCloseClientEvent);

    ULONG handle = 0, object = 0;
    // Creation returns 1 and yields two values: handle is for signalling and object is for
    // closing.
    ASSERT_EQ(1u, create(3, &handle, &object));
    EXPECT_NE(0u, handle);
    EXPECT_NE(0u, object);
    EXPECT_NE(handle, object);

    // The client opens it by the name it formats with the number, in its own process.
    const plat::ProcessId client = plat::CreateProcess();
    // The optional lets the test leave the client's process with reset() before that process is
    // destroyed.
    std::optional<plat::ProcessScope> scope(std::in_place, client);
    const HANDLE opened = OpenEventA(SYNCHRONIZE, FALSE, "IcdEvent3");
    ASSERT_NE(nullptr, opened);
    // A timeout of 0 polls without blocking. The event must start unsignalled.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(opened, 0));
    // The signal is sent while the client is the current process, so the handle value has to work
    // outside the process that created it.
    EXPECT_EQ(1u, signal(handle));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(opened, 0))
        << "auto-reset: the wait consumed the signal";

    ULONG otherHandle = 0, otherObject = 0;
    // The failed call must also leave its outputs untouched, which the next line checks.
    EXPECT_EQ(0u, create(3, &otherHandle, &otherObject)) << "the name is taken";
    EXPECT_EQ(0u, otherHandle);
    EXPECT_EQ(0u, create(4, nullptr, &otherObject));
    EXPECT_EQ(0u, create(4, &otherHandle, nullptr));

    // Each value does only its own job.
    EXPECT_EQ(0u, signal(object));
    // The crossed calls must fail without side effects, as the event is still expected to close
    // normally below.
    EXPECT_EQ(0u, close(handle));
    EXPECT_EQ(0u, signal(0));
    EXPECT_EQ(0u, close(0));

    // Closing removes the name at once although the client still has the event open; the object
    // itself lives on until that handle is closed.
    EXPECT_EQ(1u, close(object));
    EXPECT_EQ(nullptr, plat::NamespaceLookup(u"\\BaseNamedObjects\\IcdEvent3"));
    EXPECT_EQ(0u, signal(handle)) << "a closed event cannot be signalled";
    EXPECT_EQ(0u, close(object)) << "closing twice";
    // A timeout, and not a failed wait, shows that the handle is still valid and that closing did
    // not signal the event.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(opened, 0)) << "the client's handle still works";
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, "IcdEvent3"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // The order matters: the handle belongs to the client, so it is closed inside the scope; then
    // the scope ends, and then the process is destroyed.
    EXPECT_TRUE(CloseHandle(opened));
    scope.reset();
    plat::DestroyProcess(client);

    // The number is free again.
    ASSERT_EQ(1u, create(3, &otherHandle, &otherObject));
    // A fresh value keeps a stale handle from signalling the new event that bears the same number.
    EXPECT_NE(handle, otherHandle) << "values are not reused";
    EXPECT_EQ(1u, close(otherObject));
}

TEST_F(SupportImage, EventsDoNotSurviveAReset) {
    auto create = Slot<PFN_CreateClientEvent>(kSlotCreateClientEvent);
    ULONG handle = 0, object = 0;
    ASSERT_EQ(1u, create(0, &handle, &object));
    EXPECT_NE(nullptr, plat::NamespaceLookup(u"\\BaseNamedObjects\\IcdEvent0"));
    // The image stays loaded across this reset, so the slots can still be called, but the values
    // they gave out before must now be refused.
    plat::ResetSystem();
    EXPECT_EQ(0u, Slot<PFN_SignalClientEvent>(kSlotSignalClientEvent)(handle));
    EXPECT_EQ(0u, Slot<PFN_CloseClientEvent>(kSlotCloseClientEvent)(object));
    // Client number 0 can be used again, so the reset left no trace of the old event's name.
    ASSERT_EQ(1u, create(0, &handle, &object));
    EXPECT_EQ(1u, Slot<PFN_CloseClientEvent>(kSlotCloseClientEvent)(object));
}

} // namespace
