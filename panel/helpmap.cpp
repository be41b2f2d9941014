// The module's help-context map (module.h): one array of (control, help context) pairs for every
// page and dialog, ending with a zero pair. Where a control number occurs twice the first pair
// counts, so the rows of the Settings page and the D3D Advanced Settings dialog come before the
// TV Out page's, whose controls 1143, 1155, 1156 and 1157 share their numbers. (The D3D dialog's
// OK and Cancel, 1 and 2, have the contexts of the Select Tabs dialog's.)
#include "module.h"

namespace kvxpanel {

namespace {

constexpr DWORD kHelpMap[] = {
    // The Settings page.
    4, 33, 5, 47, 404, 27, 405, 28, 1085, 52, 1126, 29, 1155, 94, 1156, 94, 1157, 94,
    // The D3D Advanced Settings dialog.
    1093, 25, 1095, 29, 1078, 31, 1096, 31, 1097, 19, 1098, 18, 1143, 30, 1090, 30, 406, 30, 1150,
    86, 1144, 79, 407, 79, 1146, 79, 1091, 80, 1147, 80, 408, 80, 1148, 80, 1094, 78,
    // The Information page.
    3, 34, 1121, 35, 1087, 42,
    // The Select Tabs dialog.
    1122, 43, 1074, 44, 2077, 45, 1123, 46, 1, 49, 2, 50,
    // The Color page.
    1019, 19, 1020, 18, 1113, 48, 1013, 7, 1015, 8, 1018, 9, 1023, 12, 1051, 13, 1001, 14, 1210, 15,
    1211, 16, 1212, 17, 1076, 20, 1026, 20, 1009, 21, 1029, 22, 1075, 23, 1213, 24,
    // The TV Out page.
    2050, 53, 2108, 54, 2130, 55, 2111, 56, 2052, 57, 2112, 58, 2037, 59, 2038, 60, 2106, 61, 2031,
    62, 2030, 63, 2110, 64, 2109, 65, 2135, 66, 2136, 67, 2134, 68, 2105, 69, 2039, 70, 2040, 71,
    2041, 72, 2042, 73, 2023, 74, 2118, 11, 2033, 81, 2029, 82, 2113, 83, 1153, 90, 1154, 91,
    // The end.
    0, 0};
static_assert(sizeof kHelpMap / sizeof kHelpMap[0] % 2 == 0);

} // namespace

const DWORD* HelpContextMap() {
    return kHelpMap;
}

} // namespace kvxpanel
