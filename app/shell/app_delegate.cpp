#include "app/shell/app_delegate.h"

#include <memory>

#include "app/shell/startup_view_controller.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() {
    // Windows outlive their closing (they only hide); they go before the QApplication does.
    for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
}

void AppDelegate::applicationWillFinishLaunching() {
    ScreenFactory::shared().add({"Main", "StartupViewController", "StartupViewController",
                                 [] { return std::make_unique<StartupViewController>(); }});
}

void AppDelegate::applicationDidFinishLaunching() { showStartWindow(); }

void AppDelegate::openURLs(const std::vector<std::filesystem::path>& paths) { (void)paths; }

ScreenWindow* AppDelegate::showStartWindow() {
    auto& factory = ScreenFactory::shared();
    auto* window = new ScreenWindow(factory.instantiate("Main", "StartupViewController"),
                                    factory.registration("Main", "StartupViewController"));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace palomir
