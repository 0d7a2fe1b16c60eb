/*
 * Holds a screen's title, signalling only when it really changes, and derives the class name
 * without its namespace.
 */
#include "platform/ui/screen.h"

namespace palomir {

Screen::Screen(QWidget* parent) : QWidget(parent) {}

void Screen::setTitle(std::string title) {
    if (title_ == title) return;
    title_ = std::move(title);
    emit titleChanged();
}

std::string Screen::typeName() const {
    std::string name = metaObject()->className();
    auto colons = name.rfind("::");
    // For "palomir::ProbeViewController" the colons are at 7, so the name starts at 9.
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

}  // namespace palomir
