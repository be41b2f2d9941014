// Every label of the panel's dialog templates fits its control in the built-in font: the text of
// each check box, radio button, push button, group box and static text, as the control lays it
// out, within the room the template gives it (tests/support/template_labels.h).
#include <gtest/gtest.h>

#include <optional>

#include "panel/resources.h"
#include "platform/kernel/system.h"
#include "tests/support/template_labels.h"

namespace kvxtest {
namespace {

class PanelLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        process_ = plat::CreateProcess();
        scope_.emplace(process_);
    }
    void TearDown() override {
        scope_.reset();
        plat::DestroyProcess(process_);
        plat::ResetSystem();
    }
    plat::ProcessId process_ = 0;
    std::optional<plat::ProcessScope> scope_;
};

TEST_F(PanelLabelsTest, EveryLabelOfEveryTemplateFitsItsControl) {
    const auto& dialogs = kvxpanel::PanelResources().dialogs;
    ASSERT_EQ(dialogs.size(), 9u) << "the Settings, Color, Information and TV Out pages (both "
                                     "systems), Select Tabs, Save Scheme and D3D dialogs";
    for (const plat::ui::DialogTemplate& dialog : dialogs) {
        SCOPED_TRACE(::testing::Message()
                     << "template " << dialog.id << " \"" << dialog.caption << '"');
        const std::vector<LabelFit> labels = MeasureLabels(dialog);
        EXPECT_GE(labels.size(), 3u) << "the template's labels were measured";
        for (const LabelFit& l : labels) {
            EXPECT_TRUE(l.Fits()) << "control " << l.id << " \"" << l.text << "\": " << l.width
                                  << " of " << l.room << " pixels across, " << l.height << " of "
                                  << l.roomHeight << " down";
        }
    }
}

} // namespace
} // namespace kvxtest
