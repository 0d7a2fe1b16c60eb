/*
 * Checks the Lab to sRGB conversion against Little CMS by feeding the same values to its transicc
 * tool and comparing on a 0...255 scale, then covers NaN and a colour far outside the gamut.
 */
#include "views/graphs/lab_display_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "platform/testing/tool_output.h"

namespace palomir {
namespace {

TEST(LabDisplayColor, MatchesLittleCmsAndClampsOutOfGamutValues) {
    const std::vector<CIELab> labs = {
        {50, 0, 0}, {25, 0, 0}, {37.99, 13.56, 14.06}, {70.72, -33.4, -0.2}, {90, -60, 80}};
    std::ostringstream input;
    for (const CIELab& lab : labs) input << lab.L << " " << lab.a << " " << lab.b << "\n";
    const auto rows = testing::transiccRows({"-i*Lab", "-o*sRGB", "-n", "-v0"}, input.str());
    // Stops the test when the tool is absent or a row is lost, since the loop indexes rows by Lab
    // value.
    ASSERT_EQ(rows.size(), labs.size()) << "transicc (liblcms2-utils) gave nothing";
    for (std::size_t i = 0; i < labs.size(); ++i) {
        const QColor c = labDisplayColor(labs[i], 1);
        ASSERT_EQ(rows[i].size(), 3u);
        // transicc clamps to the sRGB cube as well.
        EXPECT_NEAR(c.redF() * 255, rows[i][0], 0.01) << i;
        EXPECT_NEAR(c.greenF() * 255, rows[i][1], 0.01) << i;
        EXPECT_NEAR(c.blueF() * 255, rows[i][2], 0.01) << i;
    }
    EXPECT_NEAR(labDisplayColor({50, 0, 0}, 1).redF() * 255, 118.91, 0.01);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN reaches the colour components but not the alpha, which must survive unchanged.
    const QColor broken = labDisplayColor({nan, 0, 0}, 0.75);
    EXPECT_EQ(broken.rgb(), qRgb(0, 0, 0));
    EXPECT_NEAR(broken.alphaF(), 0.75, 1e-4);
    // An exact comparison: the clamped component is 1, not merely close to it.
    EXPECT_EQ(labDisplayColor({100, 0, -200}, 1).blueF(), 1.0f);
}

}  // namespace
}  // namespace palomir
