#pragma once

#include <string>

#include "platform/foundation/screen_name.h"
#include "platform/ui/screen.h"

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

    // The same, by a screen's declared name.
    ScreenWindow* findWindow(const ScreenName& name) const;
    ScreenWindow* makeWindow(const ScreenName& name) const { return makeWindow(name.resource, name.identifier); }
    Screen* showOrCreate(const ScreenName& name) const {
        return showOrCreate(name.resource, name.identifier, name.typeName);
    }

private:
    ScreenFactory& factory_;
};

// The screen of `name` as the interface `Intake` it takes its input through: its open window
// brought forward, else a new one; null when there is none or it does not take that input.
template <class Intake>
Intake* showScreen(const ScreenName& name) {
    return dynamic_cast<Intake*>(WindowOpener::shared().showOrCreate(name));
}

}  // namespace palomir
