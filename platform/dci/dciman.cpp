// The DCI manager: see dciman.h. The driver's record lives in kernel memory; the caller holds a
// copy that the manager keeps in step. The manager's table names, for each copy, the process it
// was returned to, the driver's record and the record's callbacks as the driver gave them, so
// that no process reaches another's record and no forged pointer reaches a callback. The record
// itself may be gone (the driver frees what a disabled display or a mode change leaves): the
// manager only hands its address to the driver's callbacks, which answer
// DCI_FAIL_INVALIDSURFACE for it, and reads it only after a call that did not.
#include "platform/dci/dciman.h"

#include <map>
#include <mutex>

#include "../wm/harness.h"
#include "../wm/windows.h"
#include "platform/ddi/winddi.h"
#include "platform/kernel/system.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

namespace {

struct Handout {
    plat::ProcessId owner;
    DCISURFACEINFO* record; // the driver's
    decltype(DCISURFACEINFO::BeginAccess) beginAccess;
    decltype(DCISURFACEINFO::EndAccess) endAccess;
    decltype(DCISURFACEINFO::DestroySurface) destroySurface;
};

struct DciState {
    std::mutex lock;
    std::map<DCISURFACEINFO*, Handout> handouts; // by the caller's copy
};

DciState& State() {
    static DciState state;
    return state;
}

// The hand-out of a copy the calling process holds, or nullptr.
const Handout* HandoutOf(DCISURFACEINFO* copy) {
    auto found = State().handouts.find(copy);
    if (found == State().handouts.end() || found->second.owner != plat::CurrentProcess())
        return nullptr;
    return &found->second;
}

} // namespace

HDC DCIOpenProvider() {
    return GetDC(nullptr);
}

void DCICloseProvider(HDC hdc) {
    ReleaseDC(nullptr, hdc);
}

int DCICreatePrimary(HDC hdc, DCISURFACEINFO** lplpSurface) {
    if (lplpSurface == nullptr)
        return DCI_FAIL_GENERIC;
    *lplpSurface = nullptr;
    const ULONG query = DCICOMMAND;
    if (ExtEscape(hdc, QUERYESCSUPPORT, sizeof(query), reinterpret_cast<const char*>(&query), 0,
                  nullptr) <= 0)
        return DCI_FAIL_UNSUPPORTED;
    DCICREATEINPUT input{};
    input.cmd.dwCommand = DCICREATEPRIMARYSURFACE;
    input.cmd.dwVersion = DCI_VERSION;
    ULONG handle = 0;
    const int result =
        ExtEscape(hdc, DCICOMMAND, sizeof(input), reinterpret_cast<const char*>(&input),
                  sizeof(handle), reinterpret_cast<char*>(&handle));
    if (result != DCI_OK)
        return result;
    if (handle == 0)
        return DCI_FAIL_GENERIC;
    auto* record = reinterpret_cast<DCISURFACEINFO*>(static_cast<ULONG_PTR>(handle));
    auto* copy = new DCISURFACEINFO(*record);
    std::lock_guard guard(State().lock);
    State().handouts[copy] = Handout{plat::CurrentProcess(), record, record->BeginAccess,
                                     record->EndAccess, record->DestroySurface};
    *lplpSurface = copy;
    return DCI_OK;
}

namespace {

// Runs a callback of the surface's record under the display's device lock and refreshes the
// caller's copy afterwards, unless the driver no longer knows the record.
template <typename Fn> DCIRVAL WithRecord(DCISURFACEINFO* copy, Fn fn) {
    std::lock_guard guard(State().lock);
    const Handout* handout = HandoutOf(copy);
    plat::wm::DisplayDevice* display = plat::wm::PrimaryDisplay();
    if (handout == nullptr || display == nullptr || !display->Enabled())
        return DCI_FAIL_INVALIDSURFACE;
    auto device = display->Lock();
    const DCIRVAL result = fn(*handout);
    if (result != DCI_FAIL_INVALIDSURFACE)
        *copy = *handout->record;
    return result;
}

} // namespace

DCIRVAL DCIBeginAccess(DCISURFACEINFO* surface, int x, int y, int dx, int dy) {
    return WithRecord(surface, [&](const Handout& h) {
        RECTL rect{x, y, x + dx, y + dy};
        return h.beginAccess(h.record, &rect);
    });
}

DCIRVAL DCIEndAccess(DCISURFACEINFO* surface) {
    return WithRecord(surface, [](const Handout& h) { return h.endAccess(h.record); });
}

void DCIDestroy(DCISURFACEINFO* surface) {
    std::lock_guard guard(State().lock);
    const Handout* handout = HandoutOf(surface);
    if (handout == nullptr)
        return;
    if (plat::wm::DisplayDevice* display = plat::wm::PrimaryDisplay(); display != nullptr) {
        auto device = display->Lock();
        handout->destroySurface(handout->record);
    }
    State().handouts.erase(surface);
    delete surface;
}
