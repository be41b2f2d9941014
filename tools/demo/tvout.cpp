// The demo's TV-output part; see tvout.h.
#include "tools/demo/tvout.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "i2c/kvxi2c.h"
#include "kvx/registers.h"
#include "kvx/tvencoder.h"
#include "kvx/tvout.h"
#include "platform/com/objbase.h"
#include "platform/kernel/system.h"
#include "platform/loader/libloader.h"
#include "platform/ntddk/iomanager.h"
#include "platform/winsvc/winsvc.h"
#include "tvout/module.h"
#include "tvout/tvtiming.h"

namespace demo {

namespace {

// Drives the TV-output server as a client process would and prints what reached the board.
// RunTvOut creates the process, loads and registers the DLL, gets the object through COM, switches
// the output on, has the Print helpers dump the state, then undoes the steps. PrintEncoder and
// PrintCrtc read the simulated board itself, while PrintState and PrintSettings ask the COM
// object, so the two views can be compared. The dumps have to come between Enable(TRUE) and
// Enable(FALSE) to show the output switched on.
const char* Result(HRESULT hr) {
    switch (hr) {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_FAIL:
        return "E_FAIL";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    default:
        return "error";
    }
}

// Registers sit at every second subaddress, so entry i is read from first + 2 * i: a block of 3
// covers first, first + 2 and first + 4.
void PrintBlock(board::TvEncoder& encoder, const char* name, int first, int count) {
    std::printf("  %-7s", name);
    for (int i = 0; i < count; ++i) {
        // Breaks the row before entries 11 and 22, so the timing block of 32 prints as rows of 11,
        // 11 and 10. The i != 0 test keeps the first entry beside the name.
        if (i != 0 && i % 11 == 0) {
            std::printf("\n         ");
        }
        const auto sub = static_cast<std::uint8_t>(first + 2 * i);
        std::printf(" %02X=%02X", sub, encoder.Register(sub));
    }
    std::printf("\n");
}

void PrintEncoder(board::TvEncoder& encoder) {
    std::printf("TV encoder at 0x%02X, registers as the board received them (%zu writes):\n",
                kvx::kTvEncoderAddress, encoder.Writes().size());
    PrintBlock(encoder, "timing", kvxtvout::kTVTimingStart, 32);
    PrintBlock(encoder, "extra", kvxtvout::kTVExtraStart, 3);
    PrintBlock(encoder, "filter", kvxtvout::kTVFilterStart, 3);
    std::printf("  output  BA=%02X, read-back select C4=%02X\n",
                encoder.Register(kvx::kTvRegOutputControl), encoder.Register(kvx::kTvRegReadBack));
}

void PrintCrtc(const board::Board& board) {
    std::printf("CRTC registers of the TV timing:\n ");
    for (int i = 0; i < kvxtvout::TV_CRTC_COUNT; ++i) {
        const std::uint8_t index = kvxtvout::kTVCrtcRegister[i];
        std::printf(" CR%02X=%02X", index, board.CrtcReg(index));
        // The break follows the eleventh register, index 10; the rest share the second row.
        if (i == 10) {
            std::printf("\n ");
        }
    }
    std::printf("\n  CR75=%02X (TV timing %s)\n", board.CrtcReg(kvx::kCrtcTvControl),
                board.CrtcReg(kvx::kCrtcTvControl) & kvx::kCrtcTvTimingOn ? "engaged" : "off");
}

void PrintState(kvx::ITVOut* tv) {
    // Zeroed first, so a field the call leaves unwritten prints as 0; dwSize tells the callee
    // which structure it was handed. The results of these getters are not checked, as this is only
    // a printout.
    kvx::TVOutCaps caps{};
    caps.dwSize = sizeof caps;
    tv->GetCaps(&caps);
    std::uint32_t format = 0, flags = 0;
    tv->GetVideoFormat(&format);
    tv->GetFlags(&flags);
    std::printf("TV state: IsTVOff %ld, CheckAvailability %ld, IsTVBlocked %ld, format 0x%04X, "
                "output flags 0x%05X, capabilities 0x%06X\n",
                static_cast<long>(tv->IsTVOff()), static_cast<long>(tv->CheckAvailability()),
                static_cast<long>(tv->IsTVBlocked()), unsigned{format}, unsigned{flags},
                unsigned{caps.dwFlags});
}

void PrintSettings(kvx::ITVOut* tv) {
    kvx::TVOutPosition p{};
    p.dwSize = sizeof p;
    tv->GetPosition(&p);
    kvx::TVOutColorControls c{};
    c.dwSize = sizeof c;
    // Six bits are set, as many as the colour values printed below; the filters' mask has eight,
    // again one for each value printed.
    c.dwMask = 0x3F;
    tv->GetColorControls(&c);
    kvx::TVOutFilters f{};
    f.dwSize = sizeof f;
    f.dwMask = 0xFF;
    tv->GetFilters(&f);
    // The object hands back a pointer to its list, which is not freed here; only the count is
    // printed.
    const kvx::TVOutOverscanStep* steps = nullptr;
    std::uint16_t count = 0;
    const HRESULT listed = tv->GetOverscanSteps(&steps, &count);
    std::printf("settings:\n");
    std::printf("  position %ux%u, x %u of %u, y %u of %u, overscan %u x %u (1/100000)\n",
                unsigned{p.Width}, unsigned{p.Height}, unsigned{p.XPos}, unsigned{p.XPosRange},
                unsigned{p.YPos}, unsigned{p.YPosRange}, unsigned{p.HorzOverscan},
                unsigned{p.VertOverscan});
    std::printf("  colour: brightness luma %u chroma %u, PGR %u/%u, anti-PGR %u/%u\n",
                unsigned{c.LumaBrightness}, unsigned{c.ChromaBrightness}, unsigned{c.LumaPGR},
                unsigned{c.ChromaPGR}, unsigned{c.LumaAntiPGR}, unsigned{c.ChromaAntiPGR});
    std::printf("  filters: pre-filter %u/%u, flicker %u/%u, post-filter %u/%u, coring %u/%u\n",
                unsigned{f.LumaPreFFHorzLPF}, unsigned{f.ChromaPreFFHorzLPF},
                unsigned{f.LumaFlickerFilter}, unsigned{f.ChromaFlickerFilter},
                unsigned{f.LumaPostFFHorzLPF}, unsigned{f.ChromaPostFFHorzLPF},
                unsigned{f.LumaCoring}, unsigned{f.ChromaCoring});
    std::printf("  overscan steps: %s, %u of them\n", Result(listed), unsigned{count});
}

} // namespace

bool RemoveBusDriverService() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "kvxi2c", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    // A null service handle skips both calls and makes the result false. Stop and delete are
    // separate steps, so a service that was not running is still deleted, although the function
    // then answers false.
    const bool stopped =
        service != nullptr && ControlService(service, SERVICE_CONTROL_STOP, &status);
    const bool deleted = service != nullptr && DeleteService(service);
    // A deleted service leaves the service database only once it has stopped and its open handles
    // are closed, so the deletion is complete only after this.
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return stopped && deleted;
}

bool RunTvOut(board::Board& board) {
    kvxi2c::RegisterImage();
    kvxtvout::RegisterImage();
    const plat::ProcessId panel = plat::CreateProcess(true);
    bool ok = true;
    {
        // The scope object lives in this block alone, so it has ended before DestroyProcess is
        // given the same process.
        plat::ProcessScope scope(panel);
        CoInitialize(nullptr);
        HMODULE module = LoadLibraryA("kvxtvout.dll");
        const auto registerServer =
            plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(module, "DllRegisterServer"));
        // The && keeps registerServer from being called when the library did not load. A failed
        // registration does not end the run: later steps only ever and their results into ok, so
        // it stays false.
        ok = module != nullptr && registerServer() == S_OK;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceA(manager, "kvxi2c", SERVICE_ALL_ACCESS);
        // Zeroed so that a failed query does not read as SERVICE_RUNNING. The state is only
        // printed here; a missing service makes the result false later, through
        // RemoveBusDriverService.
        SERVICE_STATUS status{};
        QueryServiceStatus(service, &status);
        std::printf("kvxtvout.dll loaded and registered; kvxi2c %s by its entry point\n",
                    status.dwCurrentState == SERVICE_RUNNING ? "installed and running" : "MISSING");
        CloseServiceHandle(service);
        CloseServiceHandle(manager);

        kvx::ITVOut* tv = nullptr;
        const HRESULT created = CoCreateInstance(kvx::CLSID_TVOut, nullptr, CLSCTX_INPROC_SERVER,
                                                 kvx::IID_ITVOut, reinterpret_cast<void**>(&tv));
        std::printf("CoCreateInstance of the TV-output class: %s\n", Result(created));
        if (tv != nullptr) {
            const HRESULT available = tv->CheckAvailability();
            // Cleared after the availability check and just before Enable, so the write count that
            // PrintEncoder prints belongs to switching on.
            board.Encoder().ClearLog();
            const HRESULT enabled = tv->Enable(TRUE);
            std::printf("CheckAvailability %ld; Enable(TRUE): %s\n", static_cast<long>(available),
                        Result(enabled));
            ok = ok && enabled == S_OK;
            PrintEncoder(board.Encoder());
            PrintCrtc(board);
            PrintState(tv);
            PrintSettings(tv);
            const HRESULT disabled = tv->Enable(FALSE);
            std::printf("Enable(FALSE): %s, the TV timing is released\n", Result(disabled));
            // Being off is asked of the object as well, but only when Enable(FALSE) returned S_OK.
            // IsTVOff answers a number carried in an HRESULT, hence the comparison with 1 and not
            // with S_OK.
            ok = ok && disabled == S_OK && tv->IsTVOff() == 1;
            // The object's code lives in the DLL, so the last use of tv must come before
            // FreeLibrary.
            tv->Release();
        } else {
            ok = false;
        }
        const auto unregisterServer =
            plat::ProcAs<PFN_DllRegisterServer>(GetProcAddress(module, "DllUnregisterServer"));
        // Has to run while the module is still loaded, since the pointer leads into it.
        unregisterServer();
        FreeLibrary(module);
        CoUninitialize();
        // The call stands left of && so that the service is removed even when an earlier step
        // failed; the other way round, a false ok would skip it.
        ok = RemoveBusDriverService() && ok;
    }
    plat::DestroyProcess(panel);
    // Counted after the process is gone, so whatever its end releases is not held against the run.
    // Both are totals and not differences: a device object or mapping that existed before the call
    // would also make the result false.
    const bool clean = plat::DeviceObjectCount() == 0 && plat::IoSpaceMappings() == 0;
    if (!clean) {
        std::printf("the TV output left devices or mappings behind\n");
    }
    return ok && clean;
}

} // namespace demo
