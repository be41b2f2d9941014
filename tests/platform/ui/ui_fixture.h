// The user-interface stand-in's tests: a fresh system and one process whose scope is current.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/kernel/system.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/user.h"

namespace kvxtest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetSystem();
        process_ = plat::CreateProcess();
        scope_.emplace(process_);
    }
    void TearDown() override {
        EXPECT_EQ(plat::ui::PendingModalScripts(), 0u);
        plat::ui::ClearRecords();
        scope_.reset();
        plat::DestroyProcess(process_);
        plat::ResetSystem();
    }
    // A plain top-level window of the dialog class.
    static HWND Window(int width = 100, int height = 80) {
        return CreateWindowExA(0, WC_DIALOG, "window", WS_POPUP | WS_VISIBLE, 10, 10, width, height,
                               nullptr, nullptr, nullptr, nullptr);
    }

    plat::ProcessId process_ = 0;
    std::optional<plat::ProcessScope> scope_;
};

} // namespace kvxtest
