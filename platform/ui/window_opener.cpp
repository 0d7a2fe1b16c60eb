/*
 * Finds, builds and raises windows by the type name of the screen they show. showOrCreate() ties
 * the steps together: it searches the registry, falls back to the factory, then brings the result
 * forward. Since the registry also lists hidden windows, a hidden one is reused and shown again.
 */
#include "platform/ui/window_opener.h"

#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {

WindowOpener& WindowOpener::shared() {
    static WindowOpener opener(ScreenFactory::shared());
    return opener;
}

void WindowOpener::bringForward(ScreenWindow* window) {
    if (!window) return;
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

ScreenWindow* WindowOpener::findWindow(const std::string& typeName, const std::string* title) const {
    for (ScreenWindow* window : WindowRegistry::shared().windows()) {
        Screen* screen = window->screen();
        if (!screen || screen->typeName() != typeName) continue;
        if (title && screen->title() != *title) continue;
        return window;
    }
    return nullptr;
}

ScreenWindow* WindowOpener::findWindow(const ScreenName& name) const { return findWindow(std::string(name.typeName)); }

ScreenWindow* WindowOpener::makeWindow(const std::string& resource, const std::string& identifier,
                                       const std::string* typeName) const {
    std::unique_ptr<Screen> screen = factory_.instantiate(resource, identifier);
    if (!screen) return nullptr;
    // The screen is still owned by the unique_ptr here, so one of the wrong type is destroyed on
    // return.
    if (typeName && screen->typeName() != *typeName) return nullptr;
    return new ScreenWindow(std::move(screen), factory_.registration(resource, identifier));
}

Screen* WindowOpener::showOrCreate(const std::string& resource, const std::string& identifier,
                                   const std::string& typeName) const {
    ScreenWindow* window = findWindow(typeName);
    // Noted before a window may be made, because broughtForward() is meant for reused screens and
    // not for fresh ones.
    const bool existed = window != nullptr;
    if (!window) window = makeWindow(resource, identifier, &typeName);
    if (!window) return nullptr;
    bringForward(window);
    if (existed && window->screen()) window->screen()->broughtForward();
    return window->screen();
}

}  // namespace palomir
