// Every label of the panel's dialog templates fits its control in the built-in font: the text of
// each check box, radio button, push button, group box and static text, as the control lays it
// out, within the room the template gives it (tests/support/template_labels.h).
#include "panel/resources.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/template_labels.h"

namespace kvxtest {
namespace {

using PanelLabelsTest = UiTest;

TEST_F(PanelLabelsTest, EveryLabelOfEveryTemplateFitsItsControl) {
    const auto& dialogs = kvxpanel::PanelResources().dialogs;
    ASSERT_EQ(dialogs.size(), 9u) << "the Settings, Color, Information and TV Out pages (both "
                                     "systems), Select Tabs, Save Scheme and D3D dialogs";
    for (const plat::ui::DialogTemplate& dialog : dialogs) {
        ExpectEveryLabelFits(dialog, 3);
    }
}

} // namespace
} // namespace kvxtest
