/*
 * Finds the handler for a named action by walking from a widget up its parents; sending and
 * validating share that walk, so both reach the same target.
 */
#include "platform/ui/responder_chain.h"

#include <QWidget>

namespace palomir {

ResponderTarget* targetForAction(std::string_view action, QWidget* from) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        // ResponderTarget is not a QWidget, so this cast goes sideways and gives null for widgets
        // that do not implement it.
        auto* target = dynamic_cast<ResponderTarget*>(w);
        if (target && target->respondsToAction(action)) return target;
    }
    return nullptr;
}

bool sendAction(std::string_view action, QWidget* from, QObject* sender) {
    ResponderTarget* target = targetForAction(action, from);
    if (!target) return false;
    target->performAction(action, sender);
    return true;
}

bool validateAction(std::string_view action, QWidget* from) {
    ResponderTarget* target = targetForAction(action, from);
    return target && target->validateAction(action);
}

}  // namespace palomir
