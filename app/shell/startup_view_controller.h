#pragma once

#include <string>
#include <vector>

#include "platform/foundation/screen_name.h"
#include "platform/ui/screen.h"

class QPushButton;

namespace palomir {

inline constexpr ScreenName startScreen = ScreenName::byType("Main", "StartupViewController");

// The start window's content: the product name and one button per tool. Titled
// "Palomir-Pro", which is how the shell recognises the start window.
class StartupViewController : public Screen {
    Q_OBJECT
public:
    struct Tool {
        std::string title;
        ScreenName screen;
        // With `reuse`, the tool fronts its open window of this screen type instead of making another.
        bool reuse = false;
    };
    static const std::vector<Tool>& tools();

    explicit StartupViewController(QWidget* parent = nullptr);

    QPushButton* button(const std::string& title) const;
    // Opens the tool in a new window with a fresh screen, prepared before it shows.
    // Answers that screen, or null when the pair makes none.
    // The Window menu opens the tools the same way.
    static Screen* openTool(const Tool& tool);
    // What a tool's screen needs before it shows when it is reached from here.
    static void prepareDestination(Screen* destination);

private:
    std::vector<QPushButton*> buttons_;
};

}  // namespace palomir
