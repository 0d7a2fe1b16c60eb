// The multi-channel linearization window as the shell registers and reaches it.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/startup_view_controller.h"
#include "linearization/single_channel_linearization_model.h"
#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

std::vector<palomir::MultiChannelLinearizationViewController*> openWindows() {
    std::vector<palomir::MultiChannelLinearizationViewController*> found;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (auto* s = dynamic_cast<palomir::MultiChannelLinearizationViewController*>(w->screen())) found.push_back(s);
    return found;
}

TEST(MultiChannelWindowShellTest, StartButtonAndMeasurementHandOverReachTheWindow) {
    registerWindows();
    testing::InstalledAlertService alerts;
    auto screen = ScreenFactory::shared().instantiate("MultiChannelLinearization", "");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->typeName(), "MultiChannelLinearizationViewController");
    EXPECT_EQ(screen->title(), "Multi-Channel Linearization");
    EXPECT_EQ(ScreenFactory::shared().registration("MultiChannelLinearization", "")->frameAutosaveName,
              "MultiChannelLinearizationWindow");
    StartupViewController start;
    EXPECT_TRUE(start.button("Multi-Channel Linearization")->isEnabled());

    const std::filesystem::path path = ::testing::TempDir() + "/multi-ramp.txt";
    std::ofstream(path) << SingleChannelLinearizationModel::measurementText(
        {{95, 0, 0}, {70, 0, 0}, {50, 0, 0}, {30, 0, 0}, {10, 0, 0}});
    auto file = MeasurementFile::load(path);
    ASSERT_TRUE(file);
    MainMenuModel menu;
    AppDelegate delegate{{}, &menu};
    delegate.showMultiChannelLinearizationWindow(file);  // none open: a new one
    ASSERT_EQ(openWindows().size(), 1u);
    auto* window = openWindows().front();
    EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "multi-ramp.txt");
    ASSERT_TRUE(window->model);
    auto first = window->model;
    delegate.showMultiChannelLinearizationWindow(file);  // the open one takes it
    EXPECT_EQ(openWindows().size(), 1u);
    EXPECT_NE(window->model, first);
    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
}

}  // namespace
}  // namespace palomir
