// The built-in window classes: dialogs, the standard controls and the common controls, and the
// property sheet's frame. They are registered once and stay through resets; a module's own
// classes go with it.
#include <mutex>

#include "ui_internal.h"

namespace plat::ui {

void RegisterBuiltInClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBuiltInClass(ClassInfo{WC_DIALOG, &DefDlgProcA, 0, nullptr, nullptr, 0});
        RegisterBuiltInClass(ClassInfo{WC_BUTTONA, &ButtonProc, 0, nullptr, nullptr, 0});
        RegisterBuiltInClass(ClassInfo{WC_STATICA, &StaticProc, 0, nullptr, nullptr, 0});
        RegisterBuiltInClass(ClassInfo{WC_EDITA, &EditProc, 0, nullptr, nullptr, 0});
        RegisterBuiltInClass(ClassInfo{WC_COMBOBOXA, &ComboProc, 0, nullptr, nullptr, 0});
        RegisterBuiltInClass(ClassInfo{TRACKBAR_CLASSA, &TrackbarProc, 0, nullptr, nullptr, 0});
        RegisterBuiltInClass(ClassInfo{UPDOWN_CLASSA, &UpDownProc, 0, nullptr, nullptr, 0});
        RegisterSheetClass();
    });
}

} // namespace plat::ui
