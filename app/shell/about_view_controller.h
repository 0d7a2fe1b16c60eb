#pragma once

#include <string>
#include <vector>

#include "platform/foundation/screen_name.h"
#include "platform/ui/screen.h"

namespace palomir {

inline constexpr ScreenName aboutScreen = ScreenName::byType("About", "AboutViewController");

// What "About Palomir-Pro" says, one labelled row each: the version and build, the edition,
// the system and machine, the libraries the program runs on, and where it found its test
// charts and built-in profiles.
struct AboutRow {
    std::string label;
    std::string value;
};
std::vector<AboutRow> aboutRows();
// The same as plain text, "Palomir-Pro" and then "label: value" lines; `palomir-pro --version`
// prints it.
std::string aboutText();

// The About window's content: the product name over the rows, each value selectable so it
// can be copied into a message.
class AboutViewController : public Screen {
    Q_OBJECT
public:
    explicit AboutViewController(QWidget* parent = nullptr);
};

}  // namespace palomir
