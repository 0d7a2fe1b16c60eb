/*
 * Checks chart-shape inference, row naming and interleave detection on readings built in memory.
 * ramp() supplies passes of evenly falling lightness, and the tests change the gap between passes
 * or drop a patch to move the answer from one shape to another. Descriptions are compared word for
 * word.
 */
#include "measurements/measurement_chart_layout.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// Readings come pass after pass. The device value uses integer division, so 21 steps give 0, 12,
// 25 and so on up to 255; steps must be at least 2, as steps - 1 is the divisor.
std::vector<DeviceLabSample> ramp(int steps, int replicates, double spreadPerReplicate = 0.2) {
    std::vector<DeviceLabSample> out;
    for (int r = 0; r < replicates; ++r)
        for (int s = 0; s < steps; ++s)
            out.push_back({int64_t(s * 255 / (steps - 1)), {95.0 - 4.0 * s - spreadPerReplicate * r, 0, 0}});
    return out;
}

TEST(ChartLayout, InfersAndDescribes) {
    // Passes 10 apart put 95, 85, 75 and 65 at device value 0, which must read as four inks; the
    // default gap of 0.2 must read as replicates.
    auto four = ramp(21, 4, 10.0);
    auto fourShort = four;
    fourShort.pop_back();
    std::vector<DeviceLabSample> encoded;
    // Lightness jumps between 80 and 20 at neighbouring device values, so the 256 patches form no
    // ramp.
    for (int i = 0; i < 256; ++i) encoded.push_back({i, {i % 2 ? 20.0 : 80.0, 0, 0}});
    auto encodedTwice = encoded;
    for (int i = 0; i < 256; ++i) encodedTwice.push_back({i + 256, {i % 2 ? 25.0 : 75.0, 0, 0}});

    struct Case {
        std::string name;
        std::vector<DeviceLabSample> samples;
        std::string description;
        double confidence;
    } cases[] = {
        {"single", ramp(21, 1), "1 channel \u00D7 21 steps", 1.0},
        {"replicates", ramp(21, 3), "1 channel \u00D7 21 steps (\u00D73 replicates)", 1.0},
        {"four inks", four, "4 channels \u00D7 21 steps", 1.0},
        {"one value short", fourShort, "4 channels \u00D7 21 steps", 0.6},
        {"encoded", encoded, "an encoded 256-patch chart", 0.9},
        {"encoded twice", encodedTwice, "an encoded 2-channel chart (256 patches each)", 0.9},
        {"one sample", {{0, {50, 0, 0}}}, "unknown shape", 0.0},
    };
    for (const auto& c : cases) {
        auto layout = inferChartLayout(c.samples);
        EXPECT_EQ(layout.description(), c.description) << c.name;
        EXPECT_DOUBLE_EQ(layout.confidence, c.confidence) << c.name;
    }
}

TEST(ChartLayout, LetteredRowsFormingRamps) {
    std::vector<LocatedLabSample> samples;
    // Row A's names start with a space, and the check must cope with that.
    for (char row : {'A', 'B'})
        for (int col = 1; col <= 5; ++col)
            samples.push_back(
                {std::string(row == 'A' ? " " : "") + row + std::to_string(col), 0, {90.0 - 10.0 * col, 0, 0}});
    EXPECT_TRUE(rowsFormLightnessRamps(samples));
    // Flat rows are no ramps.
    for (auto& s : samples) s.lab.L = 50;
    EXPECT_FALSE(rowsFormLightnessRamps(samples));

    // A01 and A1 are two columns of row A.
    std::vector<LocatedLabSample> twoColumns = {
        {"A01", 0, {90, 0, 0}}, {"A1", 1, {70, 0, 0}}, {"B01", 2, {90, 0, 0}}, {"B1", 3, {70, 0, 0}}};
    EXPECT_TRUE(rowsFormLightnessRamps(twoColumns));
    EXPECT_EQ(splitRowAndColumnText("A01"), std::make_pair(std::string("A"), std::string("01")));
    EXPECT_FALSE(splitRowAndColumnText("A1b"));
    EXPECT_FALSE(splitRowAndColumnText("A"));
}

TEST(ChartLayout, InterleaveDetection) {
    std::vector<CIELab> twoPasses;
    for (int pass = 0; pass < 2; ++pass)
        for (int s = 0; s < 21; ++s) twoPasses.emplace_back(95.0 - 4.0 * s + 0.1 * pass, 0, 0);
    // Lightness falls to 15 at the 21st reading and jumps back to 95.1 at the 22nd, where the
    // second pass starts.
    EXPECT_EQ(detectMeasurementInterleave(twoPasses), 2);
    auto reordered = deinterleaveMeasurements(twoPasses, 2);
    EXPECT_EQ(reordered[0], twoPasses[0]);
    EXPECT_EQ(reordered[1], twoPasses[21]);
    EXPECT_EQ(reordered[2], twoPasses[1]);
    EXPECT_EQ(reordered[3], twoPasses[22]);
    // 42 readings do not divide by 4, and 0 is no factor: both hand the input back unchanged.
    EXPECT_EQ(deinterleaveMeasurements(twoPasses, 4), twoPasses);
    EXPECT_EQ(deinterleaveMeasurements(twoPasses, 0), twoPasses);

    std::vector<CIELab> five(twoPasses.begin(), twoPasses.begin() + 5);
    EXPECT_FALSE(detectMeasurementInterleave(five));
    std::vector<CIELab> monotone(twoPasses.begin(), twoPasses.begin() + 21);
    EXPECT_FALSE(detectMeasurementInterleave(monotone));
    EXPECT_EQ(lightnessAgainstTrend(monotone), 0.0);
}

}  // namespace
}  // namespace palomir
