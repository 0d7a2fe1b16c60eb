#pragma once

// What every window's form is built of: rows, columns, number fields, headings, buttons and
// check boxes, and the window metrics as named constants.

#include <initializer_list>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace palomir::form {

// The window metrics the forms share: a window's margin inside its frame, the space between
// its groups, and the widths of its number fields (wide for a level or a resolution, medium
// for a percentage or a boost, narrow for a smoothing count or a weight).
inline constexpr int windowMargin = 12;
inline constexpr int groupSpacing = 8;
inline constexpr int wideNumberWidth = 64;
inline constexpr int mediumNumberWidth = 56;
inline constexpr int smallNumberWidth = 48;
inline constexpr int narrowNumberWidth = 44;

// The widgets side by side in a holder without margins, then a stretch, so they keep their
// own widths at the left of the holder.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets);
// A vertical layout on `box` without margins.
QVBoxLayout* column(QWidget* box);
// A right-aligned number field `width` wide, named `objectName` when one is given.
QLineEdit* numberField(QWidget* parent, int width, const char* objectName = nullptr);
// A right-aligned number field at most `width` wide: it narrows with a narrow column.
QLineEdit* numberFieldAtMost(QWidget* parent, int width);
// A bold label over a group of controls.
QLabel* heading(QWidget* parent, const char* text);
QPushButton* button(QWidget* parent, const char* title, const char* objectName);
QCheckBox* checkBox(QWidget* parent, const char* title, bool on);

}  // namespace palomir::form
