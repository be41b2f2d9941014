// kvxapi against the display driver on the board: the records each export sends (escape number,
// sub-code, word order, size, the window object of the context DC) and how it unpacks the reply,
// the exports that send nothing, the texture lists, the per-process values, and one client that
// uses only the library's exports to draw through the 3D queue. A shim in front of the driver's
// DrvEscape records every escape and can answer in the driver's place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/drv.h"
#include "kvx/kvxapi.h"
#include "kvx/packets.h"
#include "platform/ddi/engine.h"
#include "platform/win32/win32.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"
#include "platform/wm/windows.h"
#include "tests/support/boot_fixture.h"

namespace {

// ---- the recording shim
// ----------------------------------------------------------------------------

struct Recorded {
    // The escape number as the driver receives it. For an OPENGL_CMD record this is the shared
    // escape, and the sub-code is found in words[0].
    ULONG iEsc;
    // A copy taken at the time of the call, so it stays valid after the caller's buffer is gone.
    std::vector<ULONG> words;
    // Kept in bytes beside the words, because words rounds down and would hide a size that is not
    // a multiple of 4.
    ULONG cjIn;
    ULONG cjOut;
};

// Global state, because the driver's entry points are plain function pointers with no room for a
// context argument. SetUp resets it for each test.
struct Shim {
    // In call order. The shim only appends, so a test that indexes from 0 clears the list first.
    std::vector<Recorded> escapes;
    // When set, the shim answers in the driver's place: this answer and these output words.
    std::optional<ULONG> answer;
    // Used only while answer is set. An empty reply leaves the caller's output buffer untouched.
    std::vector<ULONG> reply;
};
Shim g_shim;
using EscapeFn = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
// Saved by ShimEnableDriver when the driver is enabled; until then there is nothing to forward to.
EscapeFn g_driverEscape = nullptr;

// Records first and decides afterwards who answers, so a test sees the same record whether the
// driver or the shim replies.
ULONG RecordingEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    // With a null pvIn the words stay zero, but their number still follows cjIn.
    Recorded r{iEsc, std::vector<ULONG>(cjIn / 4), cjIn, cjOut};
    // The copy is cut to whole words to fit the vector: a cjIn of 10 gives 2 words and copies 8
    // bytes.
    if (pvIn != nullptr)
        std::memcpy(r.words.data(), pvIn, cjIn / 4 * 4);
    g_shim.escapes.push_back(r);
    // Asks whether an answer is set, not what it is: an answer of 0 is still the shim's own and
    // plays a driver that refuses.
    if (!g_shim.answer)
        return g_driverEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
    // Bounded by both sides: a 12-byte reply to a 4-byte buffer copies 4 bytes, and a reply
    // shorter than the buffer leaves the rest as the caller had it.
    if (pvOut != nullptr && !g_shim.reply.empty())
        std::memcpy(pvOut, g_shim.reply.data(), std::min<size_t>(cjOut, g_shim.reply.size() * 4));
    return *g_shim.answer;
}

// Takes the place of the driver's enable entry: it fetches the real function table, copies it,
// swaps the DrvEscape entry for the recorder and hands out the copy. The other entries still lead
// straight into the driver.
BOOL ShimEnableDriver(ULONG version, ULONG cj, DRVENABLEDATA* data) {
    // Static because the caller receives only a pointer to the table and uses it long after this
    // function has returned.
    static DRVFN table[INDEX_LAST + 1];
    DRVENABLEDATA real{};
    // Asks for the full structure whatever cj is, since the table pointer and count are needed
    // here.
    if (!::DrvEnableDriver(version, sizeof real, &real))
        return FALSE;
    std::copy(real.pdrvfn, real.pdrvfn + real.c, table);
    // The table is a list of index and function pairs, not an array indexed by iFunc, so the
    // escape entry has to be searched for.
    for (ULONG i = 0; i < real.c; ++i) {
        if (table[i].iFunc == INDEX_DrvEscape) {
            g_driverEscape = reinterpret_cast<EscapeFn>(table[i].pfn);
            table[i].pfn = reinterpret_cast<PFN>(&RecordingEscape);
        }
    }
    if (cj >= sizeof *data)
        *data = DRVENABLEDATA{real.iDriverVersion, real.c, table};
    return TRUE;
}

// The codes that go as OPENGL_CMD sub-codes: 1, 2, 5006, 5007, 5013-5021 and 5023-5025.
bool IsSubCode(ULONG code) {
    // The first test catches 1 and 2. 5022 is the exception in the upper range, because creating
    // events is an escape of its own. So 5009 gives false, 5013 true and 5022 false.
    return code < 5000 || code == 5006 || code == 5007 || (code >= 5013 && code != 5022);
}

// ---- the fixture -------------------------------------------------------------------------------

class KvxApi : public kvxtest::BootFixture {
protected:
    // The order matters: the shim has to be clean and installed before Boot enables the driver,
    // and the window needs its pixel format before its window object is looked up. Everything here
    // is answered by the real driver, since answer is still empty.
    void SetUp() override {
        BootFixture::SetUp();
        // The global outlives a test; an answer left from the previous one would reply in the
        // driver's place during the boot.
        g_shim = Shim{};
        enableDriver_ = &ShimEnableDriver;
        ASSERT_TRUE(Boot(1024, 768, 16));
        client_ = plat::CreateProcess();
        hwnd_ = plat::wm::CreateWindow(RECTL{0, 0, 256, 128}, client_);
        // Held for the whole test body, so that the device context, the allocations and the
        // exports all belong to the client process. It is optional so that TearDown can end it
        // early.
        scope_.emplace(client_);
        dc_ = GetDC(hwnd_);
        ASSERT_TRUE(SetPixelFormat(dc_, 4, nullptr));
        {
            // The look-up of the window object is made under the device lock, and the block ends
            // the lock before the test goes on.
            auto lock = Device().Lock();
            pwo_ = plat::WindowObjectOf(hwnd_, Device().hdev());
        }
        // The records carry this address as a 32-bit word, so it comes from VirtualAlloc in the
        // client and not from the test's own heap. Fresh pages are zero, which leaves the fields
        // not set below at 0.
        api_ =
            static_cast<kvx::ApiContext*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
        api_->hdc = Word(dc_);
        // Differs from the 9 that the shim replies to CreateContext, so the later check can tell
        // that the reply was stored.
        api_->contextId = 0x77;
    }
    // Leaves the client's scope before destroying the process, and destroys the process before the
    // shutdown, so that what the client held is gone when leaks are counted.
    void TearDown() override {
        scope_.reset();
        plat::DestroyProcess(client_);
        // A boot that failed in SetUp leaves no enabled device to shut down.
        if (Device().Enabled())
            ShutdownAndCheckLeaks();
        BootFixture::TearDown();
    }

    // The form in which pointers and handles travel in the records: the low 32 bits.
    template <typename T> static KvxU32 Word(T* p) {
        return static_cast<KvxU32>(reinterpret_cast<ULONG_PTR>(p));
    }
    // The word expected in the third place of an OPENGL_CMD header, which shows that the context
    // DC led to the right window.
    KvxU32 Window() const { return Word(pwo_); }

    plat::ProcessId client_ = 0;
    std::optional<plat::ProcessScope> scope_;
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    WNDOBJ* pwo_ = nullptr;
    kvx::ApiContext* api_ = nullptr;
};

// Every export that sends an escape, with the record the driver receives. Where the driver is
// answered by the shim (1 and the reply words), the out-arguments must come from the reply; the
// expected words of an OPENGL_CMD record start with the header GDI completed.
TEST_F(KvxApi, EachExportSendsItsRecordAndUnpacksItsReply) {
    // Shared by all cases and refilled before each one.
    KvxU32 out[3] = {};
    std::uint8_t mode = 0;
    KvxU32 handle = 0x4444;
    // A made-up address that is only compared as a number: the shim answers the dispatch, so the
    // driver does not get to follow it.
    auto* list = reinterpret_cast<kvx::ApiTextureList*>(0x5550);
    struct Case {
        const char* name;
        // Deferred, because a call's record depends on what earlier cases stored in the ApiContext
        // and the connection.
        std::function<KvxU32()> call;
        // Either the escape number or the sub-code; IsSubCode decides which form of record is
        // expected.
        ULONG code;
        // The words need not follow the order of the arguments: UpdateSubTexture takes 1, 2, 16,
        // 8, 4, 3 but sends 1, 16, 8, 4, 3, 2.
        std::vector<ULONG> record; // OPENGL_CMD: after the 16-byte header
        std::vector<ULONG> reply;
        // In the order of the out-arguments, which can differ from the reply: the DMA buffer reply
        // 0xD1, 409536, 0xB000 comes out as handle 0xD1, address 0xB000, usable size 409536.
        std::vector<KvxU32> outs; // what out[0..] hold afterwards
    };
    const KvxU32 api = Word(api_);
    const KvxU32 hdc = Word(dc_);
    // Connect first (through the shim) so that the later records carry connection id 0x1000.
    g_shim.answer = 1;
    // Connection id, frame-buffer base and bus mode. The id has no out-argument; it shows only in
    // later records.
    g_shim.reply = {0x1000, 0x2000, 1};
    ASSERT_EQ(0u, _KVX_ApiConnect(&out[0], &mode));
    // The library makes this process handle itself, so its value cannot be predicted. It is taken
    // from the first record, and later connect, create and disconnect records must repeat it.
    const KvxU32 self = g_shim.escapes.back().words[0];
    EXPECT_EQ(0x2000u, out[0]);
    EXPECT_EQ(1u, mode);
    // The order of the cases matters: CreateContext stores the id 9 that ReleaseContext,
    // DeleteContext and DispatchDmaBuffer send, and Disconnect comes last because the others rely
    // on the connection.
    const std::vector<Case> cases = {
        {"Connect",
         [&] { return _KVX_ApiConnect(&out[0], &mode); },
         5001,
         {self, Word(GetDesktopWindow())},
         {0x1000, 0x2000, 0},
         {0x2000}},
        {"CreateContext", [&] { return _KVX_ApiCreateContext(api_); }, 5003, {self}, {9}, {}},
        {"ReleaseContext", [&] { return _KVX_ApiReleaseContext(api_); }, 5004, {9}, {}, {}},
        {"CreateEvents", [&] { return _KVX_ApiCreateEvents(&out[0]); }, 5022, {0x1000}, {6}, {6}},
        {"ReleaseDmaBuffer",
         [&] { return _KVX_ApiReleaseDmaBuffer(api_, &handle); },
         5008,
         {0x4444},
         {},
         {}},
        {"CreateTexture",
         [&] { return _KVX_ApiCreateTexture(api_, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, &out[0]); },
         5009,
         {0x1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {0xAB},
         {0xAB}},
        {"DeleteTexture",
         [&] { return _KVX_ApiDeleteTexture(api_, 0x31); },
         5012,
         {0x1000, 0x31},
         {},
         {}},
        {"IsTextureResident",
         [&] { return _KVX_ApiIsTextureResident(api_, 0x31, &out[0]); },
         5011,
         {0x31},
         {1},
         {1}},
        {"UpdateSubTexture",
         [&] { return _KVX_ApiUpdateSubTexture(api_, 1, 0x31, 1, 2, 16, 8, 4, 3, 0x900, 0x940); },
         5010,
         {1, 0x1000, 0x31, 1, 16, 8, 4, 3, 2, 0x900, 0x940},
         {},
         {}},
        {"SetContext",
         [&] { return _KVX_ApiSetContext(hdc, api_); },
         1,
         {0x1000, hdc, api},
         {},
         {}},
        {"DeleteContext", [&] { return _KVX_ApiDeleteContext(api_); }, 2, {0x1000, hdc, 9}, {}, {}},
        {"RequestDmaBuffer",
         [&] { return _KVX_ApiRequestDmaBuffer(api_, &out[0], &out[1], &out[2]); },
         5006,
         {0x1000},
         {0xD1, 409536, 0xB000},
         {0xD1, 0xB000, 409536}},
        {"DispatchDmaBuffer",
         [&] {
             // Set inside the call, so that the record does not depend on what the earlier release
             // left in the handle.
             handle = 0xD1;
             return _KVX_ApiDispatchDmaBuffer(api_, list, &handle, 800, 328, 64, 16, &out[0],
                                              &out[1], &out[2], 1);
         },
         5007,
         {0x1000, 9, 0xD1, 800, 328, 64, 16, 1, 0x5550},
         {0xD2, 409536, 0xC000},
         {0xD2, 0xC000, 409536}},
        {"SyncBuffers",
         [&] { return _KVX_ApiSyncBuffers(api_, 1, 2, 3, 4, 5); },
         5013,
         {hdc, 0x1000, 1, 2, 3, 4, 5},
         {},
         {}},
        {"CopySystemToPrimary",
         [&] { return _KVX_ApiCopySystemToPrimary(api_, 0x800, 7, 640); },
         5014,
         {hdc, 0x1000, 0x800, 7, 640},
         {},
         {}},
        {"CopyPrimaryToSystem",
         [&] { return _KVX_ApiCopyPrimaryToSystem(api_, 0x800, 7, 640); },
         5015,
         {hdc, 0x1000, 0x800, 7, 640},
         {},
         {}},
        {"NewBufferRegion",
         [&] { return _KVX_ApiNewBufferRegion(api_, 2, &out[0]); },
         5016,
         {hdc, 0x1000, 2},
         {0xEE},
         {0xEE}},
        {"DeleteBufferRegion",
         [&] { return _KVX_ApiDeleteBufferRegion(api_, 0xEE); },
         5017,
         {hdc, 0xEE},
         {},
         {}},
        {"ReadBufferRegion",
         [&] { return _KVX_ApiReadBufferRegion(api_, 0xEE, 1, 2, 3, 4); },
         5018,
         {hdc, 0xEE, 1, 2, 3, 4},
         {},
         {}},
        {"DrawBufferRegion",
         [&] { return _KVX_ApiDrawBufferRegion(api_, 0xEE, 1, 2, 3, 4, 5, 6); },
         5019,
         {hdc, 0xEE, 1, 2, 3, 4, 5, 6},
         {},
         {}},
        {"SetScissorRectState",
         [&] { return _KVX_ApiSetScissorRectState(api_, 1, 2, 3, 4, 5); },
         5020,
         {hdc, 1, 2, 3, 4, 5},
         {},
         {}},
        {"SetFlipStatus",
         [&] { return _KVX_ApiSetFlipStatus(api_, 0); },
         5021,
         {0x1000, hdc, 0},
         {},
         {}},
        {"UpdateBufferPointers",
         [&] { return _KVX_ApiUpdateBufferPointers(api_); },
         5023,
         {hdc, api},
         {},
         {}},
        {"AllocateFrontBuffer",
         [&] { return _KVX_ApiAllocateFrontBuffer(api_); },
         5024,
         {hdc},
         {},
         {}},
        {"FreeFrontBuffer", [&] { return _KVX_ApiFreeFrontBuffer(api_); }, 5025, {hdc}, {}, {}},
        {"Disconnect", [&] { return _KVX_ApiDisconnect(); }, 5002, {self, 0x2000}, {}, {}},
    };
    for (const Case& c : cases) {
        // Emptied per case, so that the count of one below also proves that the export sent a
        // single escape.
        g_shim.escapes.clear();
        g_shim.reply = c.reply;
        // A non-zero filler, so that an out-argument the export failed to write cannot pass for a
        // result.
        std::fill(std::begin(out), std::end(out), 0xFFFFFFFF);
        // The update returns the driver's answer itself (the shim's 1); the others 0 for done.
        EXPECT_EQ(c.code == kvx::kZnlUpdateSubTexture ? 1u : 0u, c.call()) << c.name;
        ASSERT_EQ(1u, g_shim.escapes.size()) << c.name;
        const Recorded& r = g_shim.escapes[0];
        const bool command = IsSubCode(c.code);
        // For a sub-code the four header words go in front. The fourth is copied from the received
        // record, so its value is not checked here. SetContext thus expects 4 + 3 words, or 28
        // bytes.
        std::vector<ULONG> expect = c.record;
        if (command)
            expect.insert(expect.begin(), {c.code, kvx::kOglCmdFlags, Window(), r.words[3]});
        EXPECT_EQ(command ? kvx::kEscOpenGLCmd : c.code, r.iEsc) << c.name;
        EXPECT_EQ(expect.size() * 4, r.cjIn) << c.name;
        EXPECT_EQ(expect, r.words) << c.name;
        for (size_t i = 0; i < c.outs.size(); ++i)
            EXPECT_EQ(c.outs[i], out[i]) << c.name << " out " << i;
    }
    EXPECT_EQ(9u, api_->contextId) << "CreateContext's reply";
    EXPECT_EQ(hdc, api_->hdc);
    EXPECT_EQ(0u, handle) << "a dispatched handle is given up";
}

// The reply sizes the driver is told, for the exports that have one.
TEST_F(KvxApi, RepliesHaveTheirRecordsSize) {
    // No reply words are set: this test looks only at the output sizes, not at the values or the
    // results.
    g_shim.answer = 1;
    KvxU32 a = 0, b = 0, c = 0;
    std::uint8_t mode = 0;
    _KVX_ApiConnect(&a, &mode);
    _KVX_ApiCreateContext(api_);
    _KVX_ApiCreateEvents(&a);
    _KVX_ApiRequestDmaBuffer(api_, &a, &b, &c);
    // In the order of the four calls: three words for the connect and the DMA buffer request, one
    // for the new context and the event number.
    const std::vector<ULONG> sizes = {12, 4, 4, 12};
    ASSERT_EQ(sizes.size(), g_shim.escapes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], g_shim.escapes[i].cjOut) << g_shim.escapes[i].iEsc;
}

// A refused escape gives the last error (or 1) and zeroed out-arguments; the connection's values
// hold zeros after a refused connect.
TEST_F(KvxApi, ARefusedEscapeGivesTheLastErrorAndZeros) {
    // Zero is the refusal; because it is set, the driver itself is not asked.
    g_shim.answer = 0;
    // With no last error to report, the export has to return 1, since 0 would read as success.
    SetLastError(0);
    KvxU32 base = 0xFFFF, handle = 0xFFFF, address = 0xFFFF, usable = 0xFFFF;
    std::uint8_t mode = 0xFF;
    EXPECT_EQ(1u, _KVX_ApiConnect(&base, &mode));
    EXPECT_EQ(0u, base);
    EXPECT_EQ(0u, mode);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, _KVX_ApiRequestDmaBuffer(api_, &handle, &address, &usable));
    // One check for three values: the OR is 0 only when each of them is.
    EXPECT_EQ(0u, handle | address | usable);
    // The next record carries connection id 0.
    g_shim.escapes.clear();
    _KVX_ApiCreateEvents(&handle);
    EXPECT_EQ(0u, g_shim.escapes.at(0).words.at(0));
    // The update answers 2 when the copy is in use; only 1 means done.
    g_shim.answer = 2;
    EXPECT_EQ(2u, _KVX_ApiUpdateSubTexture(api_, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0));
    g_shim.answer = 1;
    EXPECT_EQ(1u, _KVX_ApiUpdateSubTexture(api_, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0));
    g_shim.answer = 0;
    SetLastError(0);
    EXPECT_EQ(1u, _KVX_ApiUpdateSubTexture(api_, 2, 1, 0, 0, 1, 1, 0, 0, 0, 0));
}

TEST_F(KvxApi, ExportsThatSendNothingOrAlwaysFail) {
    // A zero handle stands for no buffer: dispatch and release both return 0 and send nothing.
    KvxU32 handle = 0;
    // Passed as all three out-arguments, so a write to any of them would change it.
    KvxU32 next = 0x99;
    EXPECT_EQ(0u, _KVX_ApiDispatchDmaBuffer(api_, nullptr, &handle, 400, 328, 0, 0, &next, &next,
                                            &next, 0));
    EXPECT_EQ(0u, _KVX_ApiReleaseDmaBuffer(api_, &handle));
    EXPECT_EQ(0x99u, next);
    EXPECT_EQ(0u, _KVX_ApiDrvDescribePixelFormat(1, 2, 3, 4));
    EXPECT_EQ(0u, _KVX_ApiDrvSetPixelFormat(1, 2, 3));
    EXPECT_EQ(0u, _KVX_ApiDrvSwapBuffers(1));
    EXPECT_EQ(0u, _KVX_ApiDrvForceClipUpdate(1));
    EXPECT_EQ(0u, _KVX_ApiDrvDestroyWindow(1));
    EXPECT_TRUE(g_shim.escapes.empty());

    // The display driver answers none of these.
    KvxU32 config[4] = {};
    // The shim has no answer here, so these escapes reach the real driver and the non-zero results
    // are its refusals.
    EXPECT_NE(0u, _KVX_ApiQueryConfig(api_, sizeof config, config));
    EXPECT_NE(0u, _KVX_ApiMakeTextureResident(api_, 1));
    EXPECT_NE(0u, _KVX_ApiUpdateTexturePriority(api_, 1));
    // Unlike the calls above, these do send a record each before they fail.
    ASSERT_EQ(3u, g_shim.escapes.size());
    EXPECT_EQ(5000u, g_shim.escapes[0].iEsc);
    EXPECT_EQ(0u, g_shim.escapes[1].iEsc);
    // A null ApiContext is refused without an escape.
    g_shim.escapes.clear();
    EXPECT_EQ(ERROR_INVALID_PARAMETER, _KVX_ApiSetContext(1, nullptr));
    EXPECT_TRUE(g_shim.escapes.empty());
}

TEST_F(KvxApi, DisconnectWithoutConnectSendsZeros) {
    // Goes to the real driver, which refuses it. Word 1 is where a connected process sends its
    // frame-buffer base.
    EXPECT_NE(0u, _KVX_ApiDisconnect());
    ASSERT_EQ(1u, g_shim.escapes.size());
    EXPECT_EQ(0u, g_shim.escapes[0].words[1]) << "no frame-buffer base";
    _KVX_ApiCreateEvents(nullptr);
    EXPECT_EQ(0u, g_shim.escapes.back().words[0]) << "connection id 0";
}

// The process handle the library sends is its own, in its own table, and not inheritable; each
// process has its own.
TEST_F(KvxApi, TheProcessHandleIsTheProcesssOwnAndNotInheritable) {
    // The shim's replies give each process a known connection id, 0x1000 and 0x3000, by which the
    // later records can be told apart.
    g_shim.answer = 1;
    g_shim.reply = {0x1000, 0x2000, 0};
    KvxU32 base = 0;
    _KVX_ApiConnect(&base, nullptr);
    // Widened back from the record's 32-bit word. It is looked up while the client is the current
    // process, as a handle has meaning only in its own process.
    const HANDLE sent =
        reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(g_shim.escapes[0].words[0]));
    EXPECT_EQ(client_, plat::ProcessFromHandle(sent));
    // Starts with the inherit bit set, so a call that left it untouched would fail the check
    // below.
    DWORD flags = 0xFF;
    EXPECT_TRUE(GetHandleInformation(sent, &flags));
    EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT);

    const plat::ProcessId other = plat::CreateProcess();
    {
        // Makes the second process current until the block ends; after that the calls come from
        // the first one again.
        plat::ProcessScope scope(other);
        g_shim.reply = {0x3000, 0x4000, 0};
        _KVX_ApiConnect(&base, nullptr);
        EXPECT_EQ(other, plat::ProcessFromHandle(reinterpret_cast<HANDLE>(
                             static_cast<ULONG_PTR>(g_shim.escapes.back().words[0]))));
        _KVX_ApiCreateEvents(nullptr);
        EXPECT_EQ(0x3000u, g_shim.escapes.back().words[0]);
    }
    _KVX_ApiCreateEvents(nullptr);
    EXPECT_EQ(0x1000u, g_shim.escapes.back().words[0]) << "the first process keeps its connection";
    // TearDown destroys only client_, so this process has to go here, before the leak check.
    plat::DestroyProcess(other);
}

TEST_F(KvxApi, TextureListsHoldTheirCapacity) {
    // A baseline is needed because the fixture's ApiContext already counts as an outstanding
    // block.
    const plat::win32::VirtualUsage before = plat::win32::VirtualOutstanding();
    EXPECT_EQ(nullptr, _KVX_ApiCreateTextureList(0));
    // At 16 bytes an entry this would take 0x200000000 bytes, which wraps to 0 in 32 bits; the
    // capacity must be refused, not wrapped.
    EXPECT_EQ(nullptr, _KVX_ApiCreateTextureList(0x20000000));
    kvx::ApiTextureList* list = _KVX_ApiCreateTextureList(3);
    ASSERT_NE(nullptr, list);
    // Three entries of 16 bytes; listEnd is the address just past the last one.
    EXPECT_EQ(list->listBegin + 48, list->listEnd);
    // Here 1 means added and 0 means not added, the reverse of the exports that return 0 for done.
    for (KvxU32 i = 0; i < 3; ++i)
        EXPECT_EQ(1u, _KVX_ApiAddTextureToList(list, i, 0x100 + i, 0x200 + i, 4 * i));
    EXPECT_EQ(0u, _KVX_ApiAddTextureToList(list, 9, 0, 0, 0)) << "the fourth";
    EXPECT_EQ(3u, list->listCount);
    const auto* entries =
        reinterpret_cast<const kvx::ApiTextureListEntry*>(static_cast<ULONG_PTR>(list->listBegin));
    // The entry added with i = 2: 0x200 + 2 and 4 * 2.
    EXPECT_EQ(0x202u, entries[2].registerBlock);
    EXPECT_EQ(8u, entries[2].allowanceBytes);
    _KVX_ApiResetTextureList(list);
    EXPECT_EQ(0u, list->listCount);
    // The list was full before the reset, so this shows that its room can be used again.
    EXPECT_EQ(1u, _KVX_ApiAddTextureToList(list, 9, 0, 0, 0));
    EXPECT_EQ(0u, _KVX_ApiAddTextureToList(nullptr, 9, 0, 0, 0));
    _KVX_ApiDestroyTextureList(list);
    _KVX_ApiDestroyTextureList(nullptr);
    _KVX_ApiResetTextureList(nullptr);
    EXPECT_EQ(before.blocks, plat::win32::VirtualOutstanding().blocks);
    // A failed entry allocation leaves nothing.
    plat::win32::VirtualFailAfter(1, 1);
    // The list's own block must be given back when its entries cannot be had; the count below
    // would show it otherwise.
    EXPECT_EQ(nullptr, _KVX_ApiCreateTextureList(4));
    plat::win32::VirtualFailNone();
    EXPECT_EQ(before.blocks, plat::win32::VirtualOutstanding().blocks);
}

// A client using only the library's exports (and Win32 for its window, context and event) draws
// a rectangle through the 3D queue.
TEST_F(KvxApi, AClientDrawsThroughTheQueue) {
    KvxU32 frameBuffer = 0;
    // Starts non-zero, so the 0 checked below must have been written by the connect.
    std::uint8_t busMode = 0xFF;
    ASSERT_EQ(0u, _KVX_ApiConnect(&frameBuffer, &busMode));
    EXPECT_NE(0u, frameBuffer);
    EXPECT_EQ(0u, busMode);
    KvxU32 eventNumber = 0;
    // The reply is only a number; the client builds the event's name from it and opens the event
    // under that name.
    ASSERT_EQ(0u, _KVX_ApiCreateEvents(&eventNumber));
    char name[32];
    std::snprintf(name, sizeof name, kvx::kClientEventFormat, static_cast<int>(eventNumber));
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
    EXPECT_NE(nullptr, event);
    // The context is created first and then bound to the window; the buffer request below relies
    // on both.
    ASSERT_EQ(0u, _KVX_ApiCreateContext(api_));
    ASSERT_EQ(0u, _KVX_ApiSetContext(Word(dc_), api_));

    KvxU32 handle = 0, address = 0, usable = 0;
    ASSERT_EQ(0u, _KVX_ApiRequestDmaBuffer(api_, &handle, &address, &usable));
    auto* words = reinterpret_cast<ULONG*>(static_cast<ULONG_PTR>(address));
    // The buffer begins with the register-state block, and commands follow it. This client has no
    // state to set, so NOPs keep the chip from reading leftovers there.
    std::fill(words, words + kvx::kRegisterStateBytes / 4, kvx::kCmdNop);
    // 16 rows of 64 bytes, or 32 pixels, at a pitch of 2048. The screen ends at 2048 * 768 =
    // 0x180000, so the fill lies beyond it.
    const kvx::BlitPacket fill = kvx::SolidFillPacket(0x200000, 2048, 64, 16, 2, 0x001F);
    std::memcpy(words + kvx::kRegisterStateBytes / 4, &fill, sizeof fill);
    KvxU32 next = 0, nextAddress = 0, nextUsable = 0;
    // The used size covers the state block and the 48-byte fill packet. The call gives up the
    // current buffer and hands back the next one to fill.
    ASSERT_EQ(0u, _KVX_ApiDispatchDmaBuffer(api_, nullptr, &handle, kvx::kRegisterStateBytes + 48,
                                            kvx::kRegisterStateBytes, 0, 0, &next, &nextAddress,
                                            &nextUsable, 0));
    EXPECT_EQ(0u, handle);
    EXPECT_NE(0u, next);
    EXPECT_EQ(usable, nextUsable);
    USHORT pixel = 0;
    // The last pixel of the fill: row 15, byte 62 of 64. It has the colour only if the fill
    // reached its full height and width.
    std::memcpy(&pixel, Board().Vram() + 0x200000 + 15 * 2048 + 62, 2);
    EXPECT_EQ(0x001F, pixel);
    // The application's view of video memory shows it as well.
    std::memcpy(&pixel, reinterpret_cast<BYTE*>(static_cast<ULONG_PTR>(frameBuffer)) + 0x200000, 2);
    EXPECT_EQ(0x001F, pixel);

    // Undone in reverse: the buffer still held, then the context, then the connection.
    EXPECT_EQ(0u, _KVX_ApiReleaseDmaBuffer(api_, &next));
    EXPECT_EQ(0u, _KVX_ApiDeleteContext(api_));
    EXPECT_EQ(0u, _KVX_ApiDisconnect());
    CloseHandle(event);
}

// The library exports its 38 functions and nothing else.
TEST(KvxApiImage, ExportsExactlyItsFunctions) {
    // Lists the symbols the library defines in its dynamic table. No device is needed, so this
    // test runs without the fixture.
    const std::string command = std::string("nm -D --defined-only ") + KVXAPI_LIBRARY;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // Each field width in the scan is one less than its array, which leaves room for the
        // terminator.
        char address[64], type[8], name[400];
        // Type A marks absolute symbols, such as the names of symbol versions, which are not
        // functions.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3 &&
            std::string(type) != "A")
            exported.insert(name);
    }
    // A failing nm must stop the test here, before its partial or empty list is compared.
    ASSERT_EQ(0, pclose(pipe));
    const std::set<std::string> expected(std::begin(kvx::kKvxApiExports),
                                         std::end(kvx::kKvxApiExports));
    EXPECT_EQ(expected, exported);
    // The set comparison ignores order, so the array's order is checked separately. The comparator
    // is needed because the elements are char pointers, which would otherwise compare by address.
    EXPECT_TRUE(std::is_sorted(std::begin(kvx::kKvxApiExports), std::end(kvx::kKvxApiExports),
                               [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }))
        << "ordinals follow the alphabetical order of the names";
}

} // namespace
