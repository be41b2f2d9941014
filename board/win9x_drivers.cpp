// The board's Windows 9x drivers as recording stand-ins (win9x_drivers.h): two small drivers on
// the system's I/O manager behind the VxDs' device names, and the display driver's escapes.
#include "win9x_drivers.h"

#include <cstring>

#include "kvx/escapes.h"
#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "kvx/win9x_drivers.h"
#include "platform/hal/hal.h"
#include "platform/kernel/system.h"
#include "platform/win32/version.h"
#include "platform/win32/videoparameters.h"
#include "platform/win9x/win9x.h"

namespace board {

namespace {

// One board at a time, so one set of stand-ins: their driver objects find it here.
Win9xDrivers* gDrivers = nullptr;

struct Names {
    const char16_t* image;
    const char16_t* service;
    const char16_t* device;
    const char16_t* link;
};
constexpr Names kI2cNames = {u"kvxi2c.vxd", u"KVXI2C.VXD", u"\\Device\\KVXI2C.VXD",
                             u"\\DosDevices\\KVXI2C.VXD"};
constexpr Names kBoardNames = {u"kvx.vxd", u"KVX.vxd", u"\\Device\\KVX.vxd",
                               u"\\DosDevices\\KVX.vxd"};
constexpr Names kPciBoardNames = {u"kvxp.vxd", u"KVXP.VXD", u"\\Device\\KVXP.VXD",
                                  u"\\DosDevices\\KVXP.VXD"};

// Finishes a request and returns the same status, so that handlers can end with one return
// statement. A failed status forces the byte count to 0. The IRP belongs to the I/O manager once
// it is completed, so callers must not touch it afterwards.
NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? information : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// The MajorFunction routine of one driver: it turns the I/O manager's plain call into a call of
// the member function Handler on the current Win9xDrivers.
template <const Names& N, NTSTATUS (Win9xDrivers::*Handler)(PIRP)>
NTSTATUS Dispatch(PDEVICE_OBJECT, PIRP irp) {
    if (IoGetCurrentIrpStackLocation(irp)->MajorFunction != IRP_MJ_DEVICE_CONTROL) {
        return Complete(irp, STATUS_SUCCESS, 0); // create, cleanup, close
    }
    // With no Win9xDrivers alive the request is still completed, since an IRP left pending would
    // hang its caller.
    return gDrivers ? (gDrivers->*Handler)(irp) : Complete(irp, STATUS_NO_SUCH_DEVICE, 0);
}

// Undoes Entry: the link goes before the device it points to. Entry creates a single device, so
// there is no device list to walk.
template <const Names& N> void Unload(PDRIVER_OBJECT driver) {
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, N.link);
    IoDeleteSymbolicLink(&link);
    if (driver->DeviceObject != nullptr) {
        IoDeleteDevice(driver->DeviceObject);
    }
}

template <const Names& N, NTSTATUS (Win9xDrivers::*Handler)(PIRP)>
NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    UNICODE_STRING name, link;
    RtlInitUnicodeString(&name, N.device);
    RtlInitUnicodeString(&link, N.link);
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, 0, &name, 0x8000, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        // A driver whose entry fails is not sent to its unload routine, so the device has to be
        // deleted here.
        IoDeleteDevice(device);
        return status;
    }
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL}) {
        driver->MajorFunction[major] = &Dispatch<N, Handler>;
    }
    driver->DriverUnload = &Unload<N>;
    return STATUS_SUCCESS;
}

// ---- the I2C VxD's master on the chip's pins ---------------------------------------------------
// Each line change is one write of XR1C, held for kLineMicroseconds (which also moves the system's
// clock, as a real transfer takes time); XR63 reads the wire.

constexpr ULONG kLineMicroseconds = 5;

// Sets both lines at once. True pulls a line low and false releases it, so a slave can hold SDA
// low while the master has let it go. The index is written every time because SdaHigh leaves the
// index port on another register.
void Drive(bool sclLow, bool sdaLow) {
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR{kvx::kPortExtIndex}), kvx::kExtI2cPins);
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR{kvx::kPortExtIndex + 1}),
                     static_cast<UCHAR>(kvx::kI2cPinsEnable | (sclLow ? kvx::kI2cSclDrive : 0) |
                                        (sdaLow ? kvx::kI2cSdaDrive : 0)));
    KeStallExecutionProcessor(kLineMicroseconds);
}

bool SdaHigh() {
    WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR{kvx::kPortExtIndex}), kvx::kExtI2cLevels);
    return (READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR{kvx::kPortExtIndex + 1})) &
            kvx::kI2cSdaLevel) != 0;
}

// The start condition: SDA falls while SCL is high. It ends with both lines low, ready for the
// first bit.
void BusStart() {
    Drive(false, false);
    Drive(false, true);
    Drive(true, true);
}

// The stop condition: SDA rises while SCL is high. SCL is pulled low first so that taking SDA low
// is not seen as a start, and both lines end up released.
void BusStop() {
    Drive(true, true);
    Drive(false, true);
    Drive(false, false);
}

// Sends a byte; true when the slave acknowledged it.
bool SendByte(std::uint8_t byte) {
    // Highest bit first. SDA changes only while SCL is low, because a change during the high phase
    // would read as a start or stop. For 0xA0 the lines carry 1, 0, 1, 0, 0, 0, 0, 0.
    for (int bit = 7; bit >= 0; --bit) {
        const bool low = ((byte >> bit) & 1) == 0;
        Drive(true, low);
        Drive(false, low);
        Drive(true, low);
    }
    // The ninth clock: SDA is released so that the slave can answer, and it is sampled while SCL
    // is high. A low level means acknowledged.
    Drive(true, false);
    Drive(false, false);
    const bool acknowledged = !SdaHigh();
    Drive(true, false);
    return acknowledged;
}

// Clocks in one byte, highest bit first. SDA stays released for the eight data bits because the
// slave drives it, and each bit is sampled while SCL is high.
std::uint8_t ReceiveByte(bool acknowledge) {
    std::uint8_t byte = 0;
    Drive(true, false);
    for (int bit = 0; bit < 8; ++bit) {
        Drive(false, false);
        byte = static_cast<std::uint8_t>(byte << 1 | (SdaHigh() ? 1 : 0));
        Drive(true, false);
    }
    // The ninth clock belongs to the master here: SDA low asks for another byte, SDA high tells
    // the slave that this was the last one.
    Drive(true, acknowledge);
    Drive(false, acknowledge);
    Drive(true, acknowledge);
    return byte;
}

} // namespace

Win9xDrivers::Win9xDrivers(BiosCall bios, FactsCall facts)
    : bios_(std::move(bios)), facts_(std::move(facts)) {
    gDrivers = this;
}

// Stop comes first because the loaded drivers reach this object through gDrivers until they are
// unloaded.
Win9xDrivers::~Win9xDrivers() {
    Stop();
    gDrivers = nullptr;
}

// Registers and loads the three drivers, then switches the system over to its Windows 9x face.
// Calling it while running changes nothing and returns true. The escape hook and the platform id
// are set only after all three loads succeed, so a failed start leaves both as they were.
bool Win9xDrivers::Start() {
    if (running_) {
        return true;
    }
    plat::RegisterImage(
        kI2cNames.image,
        plat::ImageExports{{{"DriverEntry", reinterpret_cast<PVOID>(
                                                &Entry<kI2cNames, &Win9xDrivers::I2cRequest>)}}});
    plat::RegisterImage(
        kBoardNames.image,
        plat::ImageExports{
            {{"DriverEntry",
              reinterpret_cast<PVOID>(&Entry<kBoardNames, &Win9xDrivers::BoardRequest>)}}});
    if (!NT_SUCCESS(plat::LoadDriver(kI2cNames.image, kI2cNames.service, &i2cDriver_))) {
        return false;
    }
    plat::RegisterImage(
        kPciBoardNames.image,
        plat::ImageExports{
            {{"DriverEntry",
              reinterpret_cast<PVOID>(&Entry<kPciBoardNames, &Win9xDrivers::PciBoardRequest>)}}});
    if (!NT_SUCCESS(plat::LoadDriver(kBoardNames.image, kBoardNames.service, &boardDriver_)) ||
        !NT_SUCCESS(
            plat::LoadDriver(kPciBoardNames.image, kPciBoardNames.service, &pciBoardDriver_))) {
        plat::DriverState state;
        // The PCI board driver is missing from this list because its load is the last one tried:
        // on this path it either failed or was never attempted.
        for (plat::DriverRef* driver : {&i2cDriver_, &boardDriver_}) {
            if (*driver) {
                plat::UnloadDriver(*driver, &state);
            }
            driver->reset();
        }
        return false;
    }
    plat::win9x::SetDisplayDriver(
        [this](int escape, int inBytes, const void* in, int outBytes, void* out) {
            return DisplayEscape(escape, inBytes, in, outBytes, out);
        });
    plat::win32::SetPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    running_ = true;
    return true;
}

void Win9xDrivers::Stop() {
    if (!running_) {
        return;
    }
    // The platform id and the escape hook are put back before the drivers go, so that no escape
    // arrives during the unloading.
    running_ = false;
    plat::win32::SetPlatformId(VER_PLATFORM_WIN32_NT);
    plat::win9x::SetDisplayDriver(nullptr);
    plat::DriverState state;
    for (plat::DriverRef* driver : {&i2cDriver_, &boardDriver_, &pciBoardDriver_}) {
        // A driver that is no longer running, for example because it was unloaded elsewhere, is
        // not unloaded again; only the reference is dropped.
        if (*driver && plat::QueryDriverState(*driver) == plat::DriverState::Running) {
            plat::UnloadDriver(*driver, &state);
        }
        driver->reset();
    }
}

// Sets the word that later BIOS requests to the board devices return first in their status area.
void Win9xDrivers::SetTvStatus(std::uint16_t status) {
    std::lock_guard guard(lock_);
    tvStatus_ = status;
}

void Win9xDrivers::SetEscapeResult(int result) {
    std::lock_guard guard(lock_);
    escapeResult_ = result;
}

void Win9xDrivers::SetBiosVersion(std::int16_t version) {
    std::lock_guard guard(lock_);
    biosVersion_ = version;
}

// Returns a copy made under the lock, so a caller can walk it while new requests are being logged.
std::vector<Win9xRequest> Win9xDrivers::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<Win9xRenderState> Win9xDrivers::RenderStates() const {
    std::lock_guard guard(lock_);
    return renderStates_;
}

std::vector<Win9xEscape> Win9xDrivers::Escapes() const {
    std::lock_guard guard(lock_);
    return escapes_;
}

void Win9xDrivers::ClearLog() {
    std::lock_guard guard(lock_);
    requests_.clear();
    escapes_.clear();
    renderStates_.clear();
}

std::uint32_t Win9xDrivers::TvStandard() const {
    std::lock_guard guard(lock_);
    return tvStandard_;
}

// Logs a request with its own copy of the input, which therefore outlives the IRP. A null input is
// logged as empty. It takes the lock itself, so the handlers call it before they take the lock.
void Win9xDrivers::Record(const char* device, DWORD code, const void* in, DWORD inBytes,
                          DWORD outBytes) {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    std::lock_guard guard(lock_);
    requests_.push_back(
        {device, code,
         bytes ? std::vector<std::uint8_t>(bytes, bytes + inBytes) : std::vector<std::uint8_t>{},
         outBytes});
}

// The I2C VxD: the buffers come as the I/O manager hands each transfer method over (codes 4096
// to 4099 are buffered, in-direct, out-direct and neither).
NTSTATUS Win9xDrivers::I2cRequest(PIRP irp) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const DWORD code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG inBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
    switch (code) {
    case kvx::kVxdI2cOpen: {
        Record("KVXI2C.VXD", code, irp->AssociatedIrp.SystemBuffer, inBytes, outBytes);
        // Four bytes are required although only the first, the slave address, is used. The address
        // is kept for later reads and writes; there is one for the whole driver, so the latest
        // open decides it.
        if (inBytes < 4) {
            return Complete(irp, STATUS_INVALID_PARAMETER, 0);
        }
        std::lock_guard guard(lock_);
        address_ = *static_cast<const std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
        return Complete(irp, STATUS_SUCCESS, 0);
    }
    case kvx::kVxdI2cClose:
        Record("KVXI2C.VXD", code, nullptr, 0, outBytes);
        return Complete(irp, STATUS_SUCCESS, 0);
    case kvx::kVxdI2cRead: {
        Record("KVXI2C.VXD", code, nullptr, 0, outBytes);
        // This code delivers its output buffer as an MDL, and a zero-length output comes without
        // one, hence the null test.
        auto* out = irp->MdlAddress
                        ? static_cast<std::uint8_t*>(MmGetSystemAddressForMdl(irp->MdlAddress))
                        : nullptr;
        if (out == nullptr || outBytes == 0) {
            return Complete(irp, STATUS_INVALID_PARAMETER, 0);
        }
        std::uint8_t address;
        {
            // The address is copied out so that the lock is not held during the slow bus transfer.
            std::lock_guard guard(lock_);
            address = address_;
        }
        BusStart();
        // Bit 0 of the address byte selects a read: an address of 0x88 goes out as 0x89. If no
        // slave acknowledges, the stop still has to be sent to free the bus.
        if (!SendByte(static_cast<std::uint8_t>(address | 1))) {
            BusStop();
            return Complete(irp, STATUS_UNSUCCESSFUL, 0);
        }
        for (ULONG i = 0; i < outBytes; ++i) {
            // Every byte but the last is acknowledged. With outBytes 2, byte 0 is acknowledged and
            // byte 1 is not, which ends the slave's sending.
            out[i] = ReceiveByte(i + 1 < outBytes);
        }
        BusStop();
        return Complete(irp, STATUS_SUCCESS, outBytes);
    }
    case kvx::kVxdI2cWrite: {
        std::vector<std::uint8_t> data(inBytes);
        // This code passes the caller's raw pointer, so probing and copying can both raise an
        // exception. The data is copied before anything is logged or sent, so a bad pointer fails
        // the request with the exception's status and leaves log and bus untouched.
        try {
            if (irp->RequestorMode == UserMode) {
                ProbeForRead(stack->Parameters.DeviceIoControl.Type3InputBuffer, inBytes, 1);
            }
            if (inBytes != 0) {
                std::memcpy(data.data(), stack->Parameters.DeviceIoControl.Type3InputBuffer,
                            inBytes);
            }
        } catch (const NtException& e) {
            return Complete(irp, e.status, 0);
        }
        Record("KVXI2C.VXD", code, data.data(), inBytes, outBytes);
        std::uint8_t address;
        {
            std::lock_guard guard(lock_);
            address = address_;
        }
        BusStart();
        // Bit 0 cleared selects a write, whatever the open request supplied: 0x89 goes out as
        // 0x88.
        bool acknowledged = SendByte(static_cast<std::uint8_t>(address & ~1));
        // Sending ends at the first byte that is not acknowledged, and the stop follows in either
        // case. With no data only the address is sent, so success then means just that a slave
        // answered.
        for (std::size_t i = 0; acknowledged && i < data.size(); ++i) {
            acknowledged = SendByte(data[i]);
        }
        BusStop();
        return Complete(irp, acknowledged ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL, 0);
    }
    default:
        Record("KVXI2C.VXD", code, nullptr, 0, outBytes);
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
}

// Both board devices share one implementation; they differ only in the name under which their
// requests are logged.
NTSTATUS Win9xDrivers::BoardRequest(PIRP irp) {
    return BoardDevice(irp, "KVX.vxd");
}

NTSTATUS Win9xDrivers::PciBoardRequest(PIRP irp) {
    return BoardDevice(irp, "KVXP.VXD");
}

// The board VxD: code 18 (out-direct: the block in the system buffer, the output locked) and
// code 1 (in-direct: the record in the system buffer, the output locked).
NTSTATUS Win9xDrivers::BoardDevice(PIRP irp, const char* device) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const DWORD code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG inBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
    // Logged before any check, so refused requests and unknown codes appear in the log too.
    Record(device, code, irp->AssociatedIrp.SystemBuffer, inBytes, outBytes);
    if (code == kvx::kVxdQueryBoard) {
        return QueryBoard(irp);
    }
    if (code != kvx::kVxdBios) {
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
    // The same block is read from the input and written to the output, so both buffers must hold
    // all of it.
    if (inBytes < kvx::kVxdBiosBlockBytes || outBytes < kvx::kVxdBiosBlockBytes ||
        irp->MdlAddress == nullptr) {
        return Complete(irp, STATUS_INVALID_PARAMETER, 0);
    }
    std::uint32_t block[kvx::kVxdBiosBlockBytes / 4];
    std::memcpy(block, irp->AssociatedIrp.SystemBuffer, sizeof block);
    const std::uint32_t sub = block[kvx::kVxdBiosSubWord];
    const std::uint32_t statusArea = block[kvx::kVxdBiosStatusWord];
    const std::uint32_t function = block[kvx::kVxdBiosFunctionWord];
    // Word 0 is the TV status and word 2 the low half of the EBX that the BIOS returned. The other
    // words stay zero, as does word 2 when no BIOS call is made.
    std::uint16_t status[kvx::kVxdStatusBytes / 2] = {};
    {
        std::lock_guard guard(lock_);
        status[0] = tvStatus_;
    }
    // The TV function with a zero low byte in the sub word is answered from the set status alone;
    // everything else goes to the video BIOS. A sub word of 0x0100 therefore makes no call for the
    // TV function, while 0x0105 calls with EBX 5. The lock is already released here, so the BIOS
    // call runs without it.
    if (function != kvx::kBiosTv || (sub & 0xFF) != 0) {
        kvx::VideoBiosRegisters registers{};
        registers.ulEax = function;
        registers.ulEbx = sub & 0xFF;
        if (bios_(registers) != ERROR_SUCCESS) {
            return Complete(irp, STATUS_UNSUCCESSFUL, 0);
        }
        status[2] = static_cast<std::uint16_t>(registers.ulEbx);
    }
    // The status area is an address in the caller's process.
    const NTSTATUS copied = plat::ProbeAndCopyOut(reinterpret_cast<void*>(ULONG_PTR{statusArea}),
                                                  status, sizeof status);
    // A status area that cannot be written fails the request before the output block is touched.
    if (!NT_SUCCESS(copied)) {
        return Complete(irp, copied, 0);
    }
    // The block goes back unchanged; the results are in the status area.
    std::memcpy(MmGetSystemAddressForMdl(irp->MdlAddress), block, sizeof block);
    return Complete(irp, STATUS_SUCCESS, sizeof block);
}

// Answers with a record that is zero except for the colour depth, which is asked for anew at each
// request. Without a facts callback the depth comes from a default Facts.
NTSTATUS Win9xDrivers::QueryBoard(PIRP irp) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.InputBufferLength < kvx::kBoardRecordBytes ||
        stack->Parameters.DeviceIoControl.OutputBufferLength < kvx::kBoardRecordBytes ||
        irp->MdlAddress == nullptr) {
        return Complete(irp, STATUS_INVALID_PARAMETER, 0);
    }
    kvx::BoardRecord record{};
    const Facts facts = facts_ ? facts_() : Facts{};
    record.bytes[kvx::kBoardRecordBitsPerPixel] = static_cast<std::uint8_t>(facts.bitsPerPixel);
    std::memcpy(MmGetSystemAddressForMdl(irp->MdlAddress), &record, sizeof record);
    return Complete(irp, STATUS_SUCCESS, sizeof record);
}

// Logs the escape, then lets three independent checks look for a record they know: a diagnostics
// query, a render-state override and the TV standard. The lock is held throughout, so the log
// entry and the state it changes stay in step.
int Win9xDrivers::DisplayEscape(int escape, int inBytes, const void* in, int outBytes, void* out) {
    // The facts are gathered before the lock: they reach into the board.
    const Facts facts = facts_ ? facts_() : Facts{};
    std::lock_guard guard(lock_);
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    escapes_.push_back({escape,
                        bytes && inBytes > 0 ? std::vector<std::uint8_t>(bytes, bytes + inBytes)
                                             : std::vector<std::uint8_t>{},
                        outBytes, escapeResult_});
    // The sizes are cast to int because the arguments are signed: compared as unsigned, a negative
    // size would pass as a huge one.
    if (escape == static_cast<int>(kvx::kEscDiagnostics) && in != nullptr && out != nullptr &&
        inBytes >= static_cast<int>(sizeof(kvx::Win9xDisplayQueryArgs)) &&
        outBytes >= static_cast<int>(sizeof(kvx::Win9xDisplayQueryArgs))) {
        kvx::Win9xDisplayQueryArgs query;
        std::memcpy(&query, in, sizeof query);
        const bool tagged =
            query.wEscape == kvx::kWin9xQueryEscape && query.dwSignature == kvx::kDiagSignature;
        // Other functions and records without the right tag leave the caller's output untouched.
        if (tagged && (query.wFunction == kvx::kWin9xQueryMemory ||
                       query.wFunction == kvx::kWin9xQueryBiosVersion)) {
            query.sResult = query.wFunction == kvx::kWin9xQueryMemory
                                ? static_cast<std::int16_t>(facts.memoryMegabytes)
                                : biosVersion_;
            // The whole record is copied back, so everything but sResult returns as the caller
            // sent it.
            std::memcpy(out, &query, sizeof query);
        }
    }
    if (escape == kvx::kEscDciCommand && in != nullptr && inBytes >= 4) {
        // The Windows 9x driver takes the caller's record itself, whatever size is declared: the
        // command word tells it how much there is.
        kvx::D3DRenderStateOverride record;
        std::memcpy(&record.dwCommand, in, sizeof record.dwCommand);
        if (record.dwCommand == kvx::kDciRenderStateCommand) {
            std::memcpy(&record, in, sizeof record);
            // A record with another version or a null pair pointer adds no render state, though
            // the escape itself is already logged.
            if (record.dwVersion == kvx::kDciRenderStateVersion && record.dwPair != 0) {
                kvx::D3DRenderStatePair pair;
                std::memcpy(&pair, reinterpret_cast<const void*>(std::uintptr_t{record.dwPair}),
                            sizeof pair);
                renderStates_.push_back({pair.dwState, pair.dwValue});
            }
        }
    }
    if (escape == VIDEO_PARAMETERS && in != nullptr &&
        inBytes >= static_cast<int>(sizeof(VIDEOPARAMETERS))) {
        VIDEOPARAMETERS vp;
        std::memcpy(&vp, in, sizeof vp);
        // A set counts only when its flags mark the TV standard as valid; otherwise the stored
        // value stays.
        if (vp.dwCommand == VP_COMMAND_SET && (vp.dwFlags & VP_FLAGS_TV_STANDARD) != 0) {
            tvStandard_ = vp.dwTVStandard;
        } else if (vp.dwCommand == VP_COMMAND_GET && out != nullptr &&
                   outBytes >= static_cast<int>(sizeof(VIDEOPARAMETERS))) {
            // The flags are replaced, not added to, so the reply marks the TV standard as its only
            // valid field.
            vp.dwFlags = VP_FLAGS_TV_STANDARD;
            vp.dwTVStandard = tvStandard_;
            std::memcpy(out, &vp, sizeof vp);
        }
    }
    // The configured result is returned whether or not a record was recognised, so a test can make
    // any escape appear to fail or succeed.
    return escapeResult_;
}

} // namespace board
