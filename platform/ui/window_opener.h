#pragma once

#include <string>

namespace palomir {

class Screen;
class ScreenFactory;
class ScreenWindow;

// Brings windows forward and opens screens in new windows, the one pattern every window
// opener follows: reuse the first window showing the wanted screen, else make one.
class WindowOpener {
public:
    explicit WindowOpener(ScreenFactory& factory) : factory_(factory) {}
    static WindowOpener& shared();

    // show + raise + activate. Linux has no separate "activate the application".
    static void bringForward(ScreenWindow* window);

    // The first window of the WindowRegistry whose screen has `typeName` (and, when given, `title`).
    ScreenWindow* findWindow(const std::string& typeName, const std::string* title = nullptr) const;
    // A new window around a fresh screen of the pair, not yet shown; null when the factory
    // makes none or a screen of another type than `typeName` (when given).
    ScreenWindow* makeWindow(const std::string& resource, const std::string& identifier,
                             const std::string* typeName = nullptr) const;
    // Brings forward the first window showing `typeName`, else opens the pair in a new
    // window. Answers its screen, or null.
    Screen* showOrCreate(const std::string& resource, const std::string& identifier, const std::string& typeName) const;

private:
    ScreenFactory& factory_;
};

}  // namespace palomir
