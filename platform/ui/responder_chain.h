#pragma once

// Actions named by a selector text ("delete:", "selectAll:") travel from a widget up
// through its parents; the first widget that takes the action performs it. Menus whose
// items carry such a name send them this way and ask the same chain whether to enable
// them.

#include <string_view>

class QObject;
class QWidget;

namespace palomir {

class ResponderTarget {
public:
    virtual ~ResponderTarget() = default;
    virtual bool respondsToAction(std::string_view action) const = 0;
    virtual void performAction(std::string_view action, QObject* sender) = 0;
    virtual bool validateAction(std::string_view action) const {
        (void)action;
        return true;
    }
};

// The first responder from `from` up its parents performs the action; false when none
// takes it.
bool sendAction(std::string_view action, QWidget* from, QObject* sender);
// The first responder's answer; false when none takes the action.
bool validateAction(std::string_view action, QWidget* from);
// The widget and its parents, the first that takes the action; nullptr when none does.
ResponderTarget* targetForAction(std::string_view action, QWidget* from);

}  // namespace palomir
