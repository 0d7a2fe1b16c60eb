#pragma once

// palomir_screenshots: the picture check (png_check.h), this check of texts a window shows cut
// (run by make screenshots and by the shell test over every registered window), and the host
// window of views (screenshot_host.h). The make screenshots programs link it.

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
