#pragma once

#include <Qt>

namespace palomir {

// The keys the editing views act on. Backtab is what Qt delivers for Shift-Tab, and
// Backspace is the key labelled Delete on the keyboards the views were designed for.
enum class EditingKey { other, tab, remove, left, right, down, up };

struct EditingKeyPress {
    EditingKey key = EditingKey::other;
    bool shift = false;
};

inline EditingKeyPress editingKeyPress(int qtKey, Qt::KeyboardModifiers modifiers) {
    EditingKeyPress press;
    press.shift = modifiers.testFlag(Qt::ShiftModifier);
    switch (qtKey) {
    case Qt::Key_Tab: press.key = EditingKey::tab; break;
    case Qt::Key_Backtab:
        press.key = EditingKey::tab;
        press.shift = true;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: press.key = EditingKey::remove; break;
    case Qt::Key_Left: press.key = EditingKey::left; break;
    case Qt::Key_Right: press.key = EditingKey::right; break;
    case Qt::Key_Down: press.key = EditingKey::down; break;
    case Qt::Key_Up: press.key = EditingKey::up; break;
    default: break;
    }
    return press;
}

}  // namespace palomir
