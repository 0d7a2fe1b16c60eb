/*
 * Tracks the registered windows and decides which one counts as key. add() and remove() maintain
 * the list, while noteActivated() and MenuWindowScope set the two pointers that keyWindow()
 * consults besides Qt's active window.
 */
#include "platform/ui/window_registry.h"

#include <QApplication>
#include <algorithm>

#include "platform/ui/screen_window.h"

namespace palomir {

WindowRegistry& WindowRegistry::shared() {
    static WindowRegistry registry;
    return registry;
}

// Returns a copy, so a caller can open or close windows while looping over it.
std::vector<ScreenWindow*> WindowRegistry::windows() const { return windows_; }

ScreenWindow* WindowRegistry::keyWindow() const {
    if (menuWindow_) return menuWindow_;
    QWidget* active = QApplication::activeWindow();
    for (ScreenWindow* w : windows_) {
        if (w == active) return w;
    }
    // Reached when, for example, an unregistered dialog is active.
    if (lastActive_ && lastActive_->isVisible()) return lastActive_;
    return nullptr;
}

void WindowRegistry::add(ScreenWindow* window) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
        windows_.push_back(window);
    }
}

void WindowRegistry::remove(ScreenWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    // Cleared so that keyWindow() cannot return a destroyed window.
    if (lastActive_ == window) lastActive_ = nullptr;
    if (menuWindow_ == window) menuWindow_ = nullptr;
}

// Keeps the previous window, so nested scopes restore the outer one.
WindowRegistry::MenuWindowScope::MenuWindowScope(ScreenWindow* window) : previous_(shared().menuWindow_) {
    shared().menuWindow_ = window;
}

WindowRegistry::MenuWindowScope::~MenuWindowScope() { shared().menuWindow_ = previous_; }

void WindowRegistry::noteActivated(ScreenWindow* window) { lastActive_ = window; }

}  // namespace palomir
