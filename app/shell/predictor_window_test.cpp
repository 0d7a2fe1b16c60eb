// The predictor window as the shell registers and reaches it.

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/shell/app_composition.h"
#include "app/shell/startup_view_controller.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"
#include "predictor/ui/predictor_view_controller.h"

namespace palomir {
namespace {

// Goes by the type of each window's screen: the dynamic_cast gives null for other screens and for
// a window without one, so neither is counted.
std::size_t openPredictorWindows() {
    std::size_t n = 0;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (dynamic_cast<PredictorViewController*>(w->screen())) ++n;
    return n;
}

TEST(PredictorWindowShellTest, StartButtonOpensANewWindowEachTimeAndBothPairsAreRegistered) {
    registerWindows();
    testing::InstalledAlertService alerts;
    const ScreenRegistration* registration = ScreenFactory::shared().registration("PredictorScene", "");
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->frameAutosaveName, "PLMPredictorWindow");
    EXPECT_EQ(registration->windowTitle, "Advanced Toning Controls");
    // Both identifiers live in one scene and share a title, so typeName is what tells whether the
    // factory picked the right pair.
    for (const char* identifier : {"PredictorViewController", "PrintFirstPredictorViewController"}) {
        auto screen = ScreenFactory::shared().instantiate("PredictorScene", identifier);
        ASSERT_TRUE(screen) << identifier;
        EXPECT_EQ(screen->typeName(), identifier);
        EXPECT_EQ(screen->title(), "Advanced Toning Controls");
    }

    StartupViewController start;
    QPushButton* button = start.button("Advanced Toning Controls");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    button->click();
    // Two clicks must leave two windows; a launcher that brought the first one forward again would
    // give 1 here.
    EXPECT_EQ(openPredictorWindows(), 2u);
    // The registry is shared by the whole process, so windows left in it would be counted by
    // whatever test runs next.
    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
}

}  // namespace
}  // namespace palomir
