#pragma once

#include <string_view>

class QAbstractButton;
class QWidget;

namespace palomir {

// A Qt button sends no action selector, so a window names each button's action when it
// builds it ("moveToFront:", "rotate90CW:", ...), and code that dresses the buttons later
// finds them by that name.
void bindAction(QAbstractButton& button, std::string_view action);

// The first button below `root` bound to `action`, depth first in child order (the order
// the window added them); `root` itself is never tested. Null when there is none.
QAbstractButton* findButton(QWidget& root, std::string_view action);

}  // namespace palomir
