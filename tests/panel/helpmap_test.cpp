// The module's one help-context map: every page's and dialog's controls find their contexts, the
// first pair of a control counting where two pages share its number.
#include <gtest/gtest.h>

#include "panel/module.h"

namespace kvxtest {
namespace {

// The context of a control as WinHelp finds it: the first pair before the zero pair.
DWORD ContextOf(DWORD control) {
    for (const DWORD* pair = kvxpanel::HelpContextMap(); pair[0] != 0 || pair[1] != 0; pair += 2) {
        if (pair[0] == control)
            return pair[1];
    }
    return 0;
}

// Expected contexts: the rows each page's and dialog's description gives; 1143, 1155, 1156 and
// 1157 of the TV Out page take the D3D dialog's and the Settings page's, which come first.
TEST(HelpMapTest, EveryPageAndDialogFindsItsContexts) {
    const struct {
        const char* page;
        DWORD control, context;
    } rows[] = {
        {"Settings", 4, 33},
        {"Settings", 5, 47},
        {"Settings", 404, 27},
        {"Settings", 405, 28},
        {"Settings", 1085, 52},
        {"Settings", 1126, 29},
        {"Settings", 1155, 94},
        {"Settings", 1156, 94},
        {"Settings", 1157, 94},
        {"Information", 3, 34},
        {"Information", 1121, 35},
        {"Information", 1087, 42},
        {"D3D", 1093, 25},
        {"D3D", 1095, 29},
        {"D3D", 1078, 31},
        {"D3D", 1096, 31},
        {"D3D", 1097, 19},
        {"D3D", 1098, 18},
        {"D3D", 1143, 30},
        {"D3D", 1090, 30},
        {"D3D", 406, 30},
        {"D3D", 1150, 86},
        {"D3D", 1144, 79},
        {"D3D", 407, 79},
        {"D3D", 1146, 79},
        {"D3D", 1091, 80},
        {"D3D", 1147, 80},
        {"D3D", 408, 80},
        {"D3D", 1148, 80},
        {"D3D", 1094, 78},
        {"D3D and Select Tabs", 1, 49},
        {"D3D and Select Tabs", 2, 50},
        {"Select Tabs", 1122, 43},
        {"Select Tabs", 2077, 45},
        {"Color", 1019, 19},
        {"Color", 1213, 24},
        {"TV Out", 2050, 53},
        {"TV Out", 1154, 91},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ContextOf(r.control), r.context) << r.page << " control " << r.control;
    EXPECT_EQ(ContextOf(1027), 0u) << "a group box without help";
}

} // namespace
} // namespace kvxtest
