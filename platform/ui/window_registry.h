#pragma once

#include <QPointer>
#include <vector>

namespace palomir {

class ScreenWindow;

// Every ScreenWindow, hidden ones included, in creation order. A window leaves the list
// when it is destroyed.
class WindowRegistry {
public:
    static WindowRegistry& shared();

    std::vector<ScreenWindow*> windows() const;
    // The window whose own menu is being brought up to date (see MenuWindowScope); else the
    // active registered window; else the registered window that was active last, when it is
    // still visible; else nullptr.
    ScreenWindow* keyWindow() const;

    // While a menu of one window's menu bar is brought up to date, that window counts as
    // key: a click into the menu bar of a window the window manager has not activated yet
    // opens that window's menu, which must show that window's items.
    class MenuWindowScope {
    public:
        explicit MenuWindowScope(ScreenWindow* window);
        ~MenuWindowScope();
        MenuWindowScope(const MenuWindowScope&) = delete;
        MenuWindowScope& operator=(const MenuWindowScope&) = delete;

    private:
        ScreenWindow* previous_;
    };

    void add(ScreenWindow* window);
    void remove(ScreenWindow* window);
    void noteActivated(ScreenWindow* window);

private:
    std::vector<ScreenWindow*> windows_;
    ScreenWindow* lastActive_ = nullptr;
    ScreenWindow* menuWindow_ = nullptr;
};

}  // namespace palomir
