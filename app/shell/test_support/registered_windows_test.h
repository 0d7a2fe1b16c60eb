#pragma once

#include <gtest/gtest.h>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir::testing {

// Tests over every window the application registers: the screens are registered as at
// launch, panels and alerts are fakes, and every window opened is closed down afterwards.
class RegisteredWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        AppDelegate::registerShellScreens();
    }
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }
    TempHome home;
    InstalledAlertService alerts;
    InstalledFilePanelService panels;
};

}  // namespace palomir::testing
