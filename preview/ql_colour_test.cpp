/*
 * Checks the preview's colour conversion against LittleCMS and at extreme values, then the
 * colours, names and percentages given to curves. The reference values come from the transicc
 * tool, fed with the same Lab list and matched to it by order. The remaining tests need no outside
 * tool and compare against fixed expectations.
 */
#include "preview/ql_colour.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testing/tool_output.h"
#include "preview/ql_page.h"
#include "preview/ql_views.h"

namespace palomir {
namespace {

const QLLab kLabs[] = {{0, 0, 0},     {5, 0, 0},    {20, 0, 0},    {50, 0, 0},   {75, 0, 0},     {100, 0, 0},
                       {50, 20, -10}, {60, 80, 60}, {90, -80, 90}, {30, 10, 40}, {70, -30, -30}, {40, 60, -70}};

TEST(LabToSRGB, AgreesWithLittleCMS) {
    std::string input;
    for (const QLLab& lab : kLabs)
        input += std::to_string(lab.L) + " " + std::to_string(lab.a) + " " + std::to_string(lab.b) + "\n";
    // Advances only on rows with three numbers, so other output lines do not shift the pairing.
    // The check after the loop fails if the tool gave fewer rows than there are colours.
    std::size_t index = 0;
    for (const auto& row : palomir::testing::transiccRows({"-i*Lab", "-o*sRGB", "-t1", "-c0", "-n"}, input)) {
        if (row.size() != 3 || index == std::size(kLabs)) continue;
        const double r = row[0], g = row[1], b = row[2];
        const QLColor c = labToSRGBColor(kLabs[index], 1);
        // labToSRGBColor clips to the sRGB range, so reference values outside it are clipped the
        // same way before comparing. The tolerance is half an 8-bit step.
        const auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
        EXPECT_NEAR(c.r * 255, clamp(r), 0.5) << "Lab #" << index;
        EXPECT_NEAR(c.g * 255, clamp(g), 0.5) << "Lab #" << index;
        EXPECT_NEAR(c.b * 255, clamp(b), 0.5) << "Lab #" << index;
        ++index;
    }
    EXPECT_EQ(index, std::size(kLabs));
}

TEST(LabToSRGB, WhiteAndUnrepresentableValues) {
    const QLColor white = labToSRGBColor(100, 0, 0, 1);
    EXPECT_NEAR(white.r, 1, 1e-6);
    EXPECT_NEAR(white.g, 1, 1e-6);
    EXPECT_NEAR(white.b, 1, 1e-6);
    // These overflow on the way: 1e308 / 500 is finite, but its cube is infinite and must end as
    // 0, not as NaN.
    for (const QLLab lab : {QLLab{50, 1e308, -1e308}, QLLab{1e308, 1e308, 1e308}, QLLab{-1e308, 0, 0}}) {
        const QLColor c = labToSRGBColor(lab, 1);
        for (const double v : {c.r, c.g, c.b}) {
            EXPECT_TRUE(v >= 0 && v <= 1) << lab.L << " " << lab.a << " " << lab.b;
        }
        EXPECT_EQ(c.a, 1);
    }
}

TEST(ChannelColours, KeysLabelsAndPalette) {
    const std::vector<std::string> names{"# K Curve", "LK", "Orange", "Gloss Optimizer"};
    const std::vector<std::vector<double>> curves(4, std::vector<double>{0, 65535});
    const auto series = makeSeriesList(curves, names);
    // "Gloss Optimizer" gets black because the table holds only the whole keys gl and gloss.
    const int rows[] = {0, 6, 8, 0};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(series[i].color, seriesPalette[rows[i]]) << names[i];
    EXPECT_EQ(series[0].name, "K");
    EXPECT_EQ(series[1].name, "LK");
    EXPECT_EQ(series[2].name, "ORANGE");
    EXPECT_EQ(series[0].values, (std::vector<double>{0, 100}));

    // Five curves with two names: the curves at 2 to 4 take the palette colour of their position
    // and have no name.
    const auto unnamed = makeSeriesList(std::vector<std::vector<double>>(5, std::vector<double>{1}), {"K", "C"});
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(unnamed[i].color, seriesPalette[i]);
        EXPECT_FALSE(unnamed[i].name);
    }
    // A name that is present but empty stays an empty string, unlike a missing one.
    EXPECT_EQ(makeSeries(1, {}, {"K", ""}).name, std::string());
}

TEST(CorrectionPercent, Scales) {
    // The same function takes fractions, 16-bit values and percentages: 1.0 and 65535 both become
    // 100, while 80 stays 80.
    EXPECT_EQ(correctionPercent({0, 0.5, 1.0}), (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(correctionPercent({0, 65535})[1], 100);
    EXPECT_EQ(correctionPercent({0, 80}), (std::vector<double>{0, 80}));
    EXPECT_EQ(correctionPercent({-1, 0}), (std::vector<double>{-1, 0}));
    EXPECT_TRUE(correctionPercent({}).empty());
}

}  // namespace
}  // namespace palomir
