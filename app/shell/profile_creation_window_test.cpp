// The profile-creation window as the shell registers and reaches it.

#include <gtest/gtest.h>

#include <QPushButton>
#include <cstdio>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/startup_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"
#include "predictor/ui/chart_image.h"
#include "predictor/ui/profile_creation_view_controller.h"

namespace palomir {
namespace {

// Selects by screen type, so the start window or any other window does not count. The pointers are
// owned by their windows and do not survive deleting them.
std::vector<ProfileCreationViewController*> openWindows() {
    std::vector<ProfileCreationViewController*> found;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (auto* s = dynamic_cast<ProfileCreationViewController*>(w->screen())) found.push_back(s);
    return found;
}

// A measured 256-patch chart page: grey 255 − i at A1…P16, lightness falling with i.
std::shared_ptr<MeasurementFile> chartPage(const std::filesystem::path& path) {
    // Writes a tab-separated CGATS table and reads it back with the real loader, so the test gets
    // a measurement the same way a user's file would. The declared 7 fields and 256 sets must
    // match the format line and the loop.
    std::ofstream out(path);
    out << "CGATS.17\nNUMBER_OF_FIELDS\t7\nBEGIN_DATA_FORMAT\nSAMPLE_LOC\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\n"
           "END_DATA_FORMAT\nNUMBER_OF_SETS\t256\nBEGIN_DATA\n";
    // The first row is grey 255 with L 96.0 and the last grey 0 with L 96 - 0.3 × 255 = 19.5, so
    // lightness falls steadily along with the grey value.
    for (int i = 0; i < 256; ++i)
        out << chartPatchName(i) << '\t' << 255 - i << '\t' << 255 - i << '\t' << 255 - i << '\t' << 96.0 - 0.3 * i
            << "\t0.5\t1.5\n";
    out << "END_DATA\n";
    // The stream is still in scope when the file is loaded, so it is closed by hand; rows left in
    // its buffer would be missing from the read.
    out.close();
    return MeasurementFile::load(path);
}

TEST(ProfileCreationWindowShellTest, StartButtonAndMeasurementRoutingReachTheWindow) {
    registerWindows();
    testing::InstalledAlertService alerts;
    const ScreenRegistration* registration = ScreenFactory::shared().registration("AdvancedProfileCreationScene", "");
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->frameAutosaveName, "PLMAdvancedProfileCreationWindow");
    auto screen = ScreenFactory::shared().instantiate("AdvancedProfileCreationScene", "");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->typeName(), "ProfileCreationViewController");
    EXPECT_EQ(screen->title(), "Advanced Profile Creation");
    screen.reset();
    auto preview = ScreenFactory::shared().instantiate("PredictorScene", "PredictorImagePreviewViewController");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->typeName(), "PredictorImagePreviewViewController");
    EXPECT_EQ(preview->title(), "Predictor Image Preview");
    EXPECT_EQ(ScreenFactory::shared()
                  .registration("PredictorScene", "PredictorImagePreviewViewController")
                  ->frameAutosaveName,
              "PredictorImagePreviewPanel");
    preview.reset();

    StartupViewController start;
    QPushButton* button = start.button("Advanced Profile Creation");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    ASSERT_EQ(openWindows().size(), 1u);
    // Clears the window the button opened, because the next part depends on starting with none.
    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;

    auto file = chartPage(::testing::TempDir() + "/chart-page-1.txt");
    ASSERT_TRUE(file);
    MainMenuModel menu;
    // No ports and no launch steps: the routing is called directly on the delegate.
    AppDelegate delegate{{}, &menu};
    delegate.showAdvancedProfileCreationWindow(file);  // none open: a new one
    ASSERT_EQ(openWindows().size(), 1u);
    auto* window = openWindows().front();
    EXPECT_EQ(window->rawMeasurementFileName, "chart-page-1.txt");
    // One sample for each patch, so every row's location was recognised and none was dropped or
    // merged.
    EXPECT_EQ(window->rawLocatedSamples.size(), 256u);
    // Wiped so that the second delivery leaves a trace. The window count stays at 1 whether or not
    // the file arrives; the name coming back shows that it did.
    window->rawMeasurementFileName.reset();
    delegate.showAdvancedProfileCreationWindow(file);  // the open one takes it
    EXPECT_EQ(openWindows().size(), 1u);
    EXPECT_EQ(window->rawMeasurementFileName, "chart-page-1.txt");
    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
}

}  // namespace
}  // namespace palomir
