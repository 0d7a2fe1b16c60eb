/*
 * Judges whether a render has too many black rows to print and words the refusal, picks the probe
 * for that judgement, and titles the job.
 */
#include "printlayout/printing/print_road_rules.h"

#include <cmath>

namespace palomir {

std::optional<std::string> blankRenderAlertText(double blackRowFraction, std::optional<int> lastBlackRow, int height) {
    // Exactly 0.02 still passes, and the negated test lets a NaN fraction through as well.
    if (!(blackRowFraction > 0.02)) return std::nullopt;
    const long percent = std::lround(blackRowFraction * 100);  // halves away from zero
    std::string text = "About " + std::to_string(percent);
    // Rows count from 0, so at a height of 7920 a last black row of 7918 or 7919 reaches the edge,
    // while 7910 does not.
    if (lastBlackRow && *lastBlackRow >= height - 2) {
        text +=
            "% of the page, reaching the bottom edge, came out solid black. The render ran out of room before it "
            "finished, which happens on very large sheets at high resolution. Try 8-bit output or a smaller sheet.";
    } else {
        text += "% of the page came out solid black, which usually means the render did not complete.";
    }
    return text + "\n\nPrinting now would waste the paper.";
}

SheetRenderProbe blankGuardProbe(const std::optional<SheetRenderProbe>& rendererProbe, const SheetBitmap& image) {
    return rendererProbe ? *rendererProbe : SheetRenderProbe(image, 240);
}

std::optional<std::string> jobTitle(const std::vector<PlacedImage>& images) {
    if (images.empty()) return std::nullopt;
    std::string title = images.front().sourceURL.path().stem().string();
    if (images.size() > 1) title += " + " + std::to_string(images.size() - 1) + " more";
    return title;
}

}  // namespace palomir
