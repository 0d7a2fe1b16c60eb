/*
 * Builds the texts shown after chart pages are saved or opened, from the arguments alone and with
 * no shared state.
 */
#include "predictor/ui/chart_page_status.h"

namespace palomir {

std::string testChartsSavedStatus(std::size_t componentCount, Page2Mode page2Mode) {
    if (componentCount > 3)
        return "2-page test charts saved (" + std::string(rawValue(page2Mode)) +
               " Page 2) — Print and measure both pages to continue";
    return "Single-page blend chart saved — print it, measure the 256 patches, and load the measurements";
}

std::string chartOpenedStatus(std::string_view curveName, int page, bool targetEmpty) {
    // The quote opened here stays open; each return below closes it with its own ending.
    std::string status = "Chart opened in Print Layout — select curve \"" + std::string(curveName);
    if (page == 2 && targetEmpty) return status + "\". (Expected colors unavailable for the high-gamut Page 2 chart.)";
    return status + "\" in the QuadToneRIP pane when printing";
}

}  // namespace palomir
