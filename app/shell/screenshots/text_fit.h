#pragma once

#include <string>
#include <vector>

class QWidget;

namespace palomir {

// A text a window shows cut: where it is (the widget's class and object name, or the
// view's column and row) and the whole text.
struct CutText {
    std::string where;
    std::string text;
};

// The texts of `window`'s visible widgets that do not fit: a label without word wrap
// narrower than its size hint, a button or combo box smaller than its size hint, and an
// item view's cell narrower than its text (a column whose size hint exceeds its width).
// Each is left out when its tooltip holds the whole text.
std::vector<CutText> cutTexts(const QWidget& window);

// One line per cut text, for a failure message.
std::string describe(const std::vector<CutText>& cut);

}  // namespace palomir
