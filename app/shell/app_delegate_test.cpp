#include "app/shell/app_delegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QTimer>

#include "platform/ui/screen_window.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

TEST(AppDelegate, StartWindowIsTitledWithTheProductAndCarriesTheMainMenu) {
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    ScreenWindow* window = delegate.showStartWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Palomir-Pro");
    ASSERT_NE(window->screen(), nullptr);
    EXPECT_EQ(window->screen()->typeName(), "StartupViewController");
    QStringList menus;
    for (QAction* a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Window", "Help"}));
    EXPECT_EQ(WindowRegistry::shared().windows(), std::vector<ScreenWindow*>{window});
}

TEST(AppDelegate, ClosingTheStartWindowEndsTheApplicationWithStatusZero) {
    char name[] = "palomir-pro";
    char* argv[] = {name, nullptr};
    int argc = 1;
    AppHost host(argc, argv);
    AppDelegate delegate;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto windows = WindowRegistry::shared().windows();
        if (!windows.empty() && windows.front()->isVisible()) windows.front()->close();
    });
    closer.start(10);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(host.exec(delegate), 0);
    ASSERT_EQ(WindowRegistry::shared().windows().size(), 1u);
    EXPECT_FALSE(WindowRegistry::shared().windows().front()->isVisible());
}

}  // namespace
}  // namespace palomir
