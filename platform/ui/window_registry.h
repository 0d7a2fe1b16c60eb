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
    // The active registered window; else the registered window that was active last,
    // when it is still visible; else nullptr.
    ScreenWindow* keyWindow() const;

    void add(ScreenWindow* window);
    void remove(ScreenWindow* window);
    void noteActivated(ScreenWindow* window);

private:
    std::vector<ScreenWindow*> windows_;
    ScreenWindow* lastActive_ = nullptr;
};

}  // namespace palomir
