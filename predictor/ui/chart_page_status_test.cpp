/*
 * Pins the exact wording of the saved and opened status lines, so a changed character in either
 * needs a matching change here.
 */
#include "predictor/ui/chart_page_status.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(ChartPageStatus, SavedAndOpenedTexts) {
    EXPECT_EQ(testChartsSavedStatus(4, Page2Mode::lowGamutV3),
              "2-page test charts saved (Low Gamut V3 Page 2) — Print and measure both pages to continue");
    EXPECT_EQ(testChartsSavedStatus(4, Page2Mode::highGamut),
              "2-page test charts saved (High Gamut Page 2) — Print and measure both pages to continue");
    // Two and three components are both below the two-page threshold, so the mode passed in must
    // leave no trace in the text.
    for (std::size_t components : {2u, 3u})
        EXPECT_EQ(testChartsSavedStatus(components, Page2Mode::lowGamutV3),
                  "Single-page blend chart saved — print it, measure the 256 patches, and load the measurements");

    // Page 1 with empty targets gets the plain text: the note needs both page 2 and targetEmpty.
    EXPECT_EQ(chartOpenedStatus("Warm-P1", 1, true),
              "Chart opened in Print Layout — select curve \"Warm-P1\" in the QuadToneRIP pane when printing");
    EXPECT_EQ(chartOpenedStatus("Warm-P2", 2, false),
              "Chart opened in Print Layout — select curve \"Warm-P2\" in the QuadToneRIP pane when printing");
    EXPECT_EQ(chartOpenedStatus("Warm-P2", 2, true),
              "Chart opened in Print Layout — select curve \"Warm-P2\". (Expected colors unavailable for the "
              "high-gamut Page 2 chart.)");
}

}  // namespace
}  // namespace palomir
