/*
 * Checks the averaging on small made-up charts whose a value marks where a reading came from,
 * either its index or its ink, so a wrong grouping shows up in the averaged a. The first tests
 * cover layouts derived from the reading count and the choice between adjacent repeats and whole
 * passes. The later ones cover grouping by device value, and the sheet and ramps helpers build the
 * multi-ink charts for them.
 */
#include "measurements/measurement_averager.h"

#include <functional>

#include <gtest/gtest.h>

#include "measurements/measurement_data.h"

namespace palomir {
namespace {

// Holds samplesPerStepForCount and MeasurementData::detectSamplesPerStep to the same answers, so a
// change to one needs the other changed too. 258 must give 2, as 129 is tried before 86; 384 gives
// 1 through 128; 100 and 23 match no size and fall back to 1.
TEST(ReplicateCount, FollowsTheChartSizes) {
    struct Case {
        int64_t n, perStep;
    } cases[] = {{0, 0},   {22, 2},  {63, 3},  {128, 1},   {255, 5}, {258, 2},
                 {357, 7}, {384, 1}, {512, 2}, {1806, 14}, {100, 1}, {23, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(samplesPerStepForCount(c.n), c.perStep) << c.n;
        MeasurementData data({}, MeasurementDataUsage::Correction);
        data.measuredLab.assign(size_t(c.n), CIELab(50, 0, 0));
        EXPECT_EQ(data.detectSamplesPerStep(), c.perStep) << c.n;
    }
}

// 258 is 86 steps of 3 here, though the replicate count alone says 2, because detectStepLayout
// tries 86 before 129. 512, 768, 22 and 33 match none of its own sizes and take their layout from
// samplesPerStepForCount.
TEST(MeasurementAverager, StepLayoutByCount) {
    struct Case {
        size_t n;
        int64_t steps, perStep;
    } cases[] = {{42, 21, 2},   {102, 51, 2},  {258, 86, 3}, {387, 129, 3}, {256, 256, 1},
                 {512, 256, 2}, {768, 256, 3}, {22, 11, 2},  {33, 11, 3}};
    for (const auto& c : cases) {
        MeasurementAverager averager(std::vector<CIELab>(c.n, CIELab(50, 1, 2)));
        EXPECT_EQ(averager.targetSize, c.steps) << c.n;
        EXPECT_EQ(averager.samplesPerStep, c.perStep) << c.n;
        EXPECT_EQ(averager.averagedMeasurements.size(), size_t(c.steps)) << c.n;
    }
}

TEST(MeasurementAverager, ConsecutiveOrPassesDecidedByTheMiddleStep) {
    for (double gap : {0.8, 1.2}) {
        // Readings 20 and 21 differ by `gap`; the rest form a falling ramp.
        std::vector<CIELab> input;
        // a is the reading's index, so an averaged a tells which two readings were paired.
        for (int i = 0; i < 42; ++i) input.emplace_back(90.0 - 2.0 * i, double(i), 0.0);
        input[21].L = input[20].L - gap;
        MeasurementAverager averager(input);
        ASSERT_EQ(averager.averagedMeasurements.size(), 21u);
        if (gap < 1.0) {
            EXPECT_DOUBLE_EQ(averager.averagedMeasurements[0].a, 0.5);  // readings 0 and 1
            // Readings 40 and 41 average 40.5.
            EXPECT_DOUBLE_EQ(averager.averagedMeasurements[20].a, 40.5);
        } else {
            EXPECT_DOUBLE_EQ(averager.averagedMeasurements[0].a, 10.5);  // readings 0 and 21
            // Step 20 of each pass is reading 20 and reading 41, which average 30.5.
            EXPECT_DOUBLE_EQ(averager.averagedMeasurements[20].a, 30.5);
        }
    }
}

TEST(DeviceAveraging, AveragesEqualDevicesLightestFirst) {
    std::vector<DeviceLabSample> samples = {{255, {90, 1, 0}}, {128, {50, 0, 0}}, {255, {92, 3, 2}}};
    auto result = averageByDevice(samples);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], CIELab(91, 2, 1));
    EXPECT_EQ(result[1], CIELab(50, 0, 0));
    EXPECT_TRUE(averageByDevice({}).empty());
    // Nothing is averaged here: both readings of device 0 stay, in the order given.
    auto ordered = labsInDeviceOrder({{0, {10, 0, 0}}, {255, {90, 0, 0}}, {0, {11, 0, 0}}});
    EXPECT_EQ(ordered, (std::vector<CIELab>{{90, 0, 0}, {10, 0, 0}, {11, 0, 0}}));
}

// 24 patches A1-F4; `deviceOf(row, col)` says what was printed; lightness follows the
// device value, the second ink darker than the first.
std::pair<std::vector<DeviceLabSample>, std::vector<LocatedLabSample>> sheet(
    const std::function<std::pair<int64_t, int>(int, int)>& deviceAndInk) {
    std::vector<DeviceLabSample> devices;
    std::vector<LocatedLabSample> names;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) {
            auto [device, ink] = deviceAndInk(r, c);
            // Lightness falls by 0.2 per device unit and by 10 per ink, so device 11 in ink 1 has
            // L = 95 - 2.2 - 10 = 82.8. The ink number is stored in a.
            CIELab lab(95.0 - double(device) * 0.2 - ink * 10.0, double(ink), 0);
            devices.push_back({device, lab});
            // Names run along each row, A1 to A4 and then B1, in step with the devices list, since
            // the two are matched by index.
            names.push_back({std::string(1, char('A' + r)) + std::to_string(c + 1), int64_t(names.size()), lab});
        }
    return {devices, names};
}

TEST(ChannelGrouping, SplitsByRowBandsThenColumnBandsThenFileOrder) {
    // Rows A-C carry the 12 values, rows D-F carry them again.
    auto [byRows, rowNames] = sheet([](int r, int c) { return std::pair<int64_t, int>((r % 3) * 4 + c, r / 3); });
    // 24 readings over 12 values give two channels, so the six rows are cut into bands of three.
    auto rows = groupChannelsByDevice(byRows, rowNames);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 24u);
    EXPECT_EQ((*rows)[0].b, 0);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ((*rows)[i].a, 0) << i;  // first ink first
    for (size_t i = 12; i < 24; ++i) EXPECT_EQ((*rows)[i].a, 1) << i;

    // Columns 1-2 and 3-4 each carry all 12 values, the row halves do not.
    auto [byColumns, columnNames] = sheet([](int r, int c) { return std::pair<int64_t, int>(r * 2 + (c % 2), c / 2); });
    // Rows A-C hold only values 0 to 5 here, so the row split is refused and the column split is
    // tried.
    auto columns = groupChannelsByDevice(byColumns, columnNames);
    ASSERT_TRUE(columns);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ((*columns)[i].a, 0) << i;
    for (size_t i = 12; i < 24; ++i) EXPECT_EQ((*columns)[i].a, 1) << i;

    // Neither split holds: samples 1-12 and 13-24 in file order.
    auto [mixed, mixedNames] = sheet([](int r, int c) {
        // Neighbouring patches share a device value but alternate inks, so no band of rows or
        // columns holds all 12 values.
        int index = r * 4 + c;
        return std::pair<int64_t, int>(index / 2, index % 2);
    });
    auto blocks = groupChannelsByDevice(mixed, mixedNames);
    ASSERT_TRUE(blocks);
    // Each half holds six values twice, so each ramp has 6 entries and the joined result 12, not
    // 24.
    auto expected = averageChannel({mixed.begin(), mixed.begin() + 12});
    auto second = averageChannel({mixed.begin() + 12, mixed.end()});
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(*blocks, expected);

    // A name that is not a grid position: file-order blocks as well.
    auto renamed = rowNames;
    // Index 5 is patch B2; one unreadable name is enough to drop the sheet split. The file-order
    // halves are again rows A-C and D-F.
    renamed[5].sampleName = "Patch 7";
    auto fallback = groupChannelsByDevice(byRows, renamed);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(std::vector<CIELab>(fallback->begin(), fallback->begin() + 12),
              averageChannel({byRows.begin(), byRows.begin() + 12}));
}

// Each list meets a different refusal: three readings are too few, eight readings share one device
// value, and ten readings do not divide by three values.
TEST(ChannelGrouping, RefusesWhatIsNoMultiChannelChart) {
    std::vector<DeviceLabSample> three = {{1, {}}, {2, {}}, {3, {}}};
    EXPECT_FALSE(groupChannelsByDevice(three, {}));
    std::vector<DeviceLabSample> shared(8, DeviceLabSample{7, {50, 0, 0}});
    EXPECT_FALSE(groupChannelsByDevice(shared, {}));
    std::vector<DeviceLabSample> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({i % 3, {50, 0, 0}});
    EXPECT_FALSE(groupChannelsByDevice(ten, {}));
}

TEST(ChannelGrouping, ChannelRunsFromLightToDark) {
    // Higher device value printed lighter: the mean ramp comes back reversed.
    std::vector<DeviceLabSample> channel = {{0, {90, 0, 0}}, {128, {50, 0, 0}}, {255, {20, 0, 0}}, {255, {22, 0, 0}}};
    // Descending device order gives means of 21, 50 and 90; the last is lighter than the first, so
    // the ramp is reversed to 90, 50, 21.
    auto ramp = averageChannel(channel);
    ASSERT_EQ(ramp.size(), 3u);
    EXPECT_DOUBLE_EQ(ramp[0].L, 90);
    EXPECT_DOUBLE_EQ(ramp[2].L, 21);
}

// `channels` ramps of `steps` device values in file order, ink c darker than ink c-1, with
// `extraBlacks` more readings of each ramp's black after its last step.
std::vector<DeviceLabSample> ramps(int channels, int steps, int extraBlacks) {
    std::vector<DeviceLabSample> samples;
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < steps; ++k) {
            // Device values fall from 255 to 0 in whole numbers, for 21 steps 255, 243, 230 and so
            // on. steps must be at least 2 because of the division.
            const int64_t device = 255 - 255 * k / (steps - 1);
            samples.push_back({device, {95.0 - (70.0 + 5 * c) * k / (steps - 1), double(c), 0}});
        }
        // The ramp's own black is 25 - 5 * c, and the extra readings lie 0.4, 0.8, ... above it,
        // so a mean shows how many were averaged.
        for (int e = 0; e < extraBlacks; ++e) samples.push_back({0, {25.0 - 5 * c + 0.4 * (e + 1), double(c), 0}});
    }
    return samples;
}

TEST(ChannelAveraging, RepeatsAveragedWithinTheirOwnRamp) {
    // One ramp: exactly as the single-channel model averages it.
    const auto grey = ramps(1, 51, 3);
    auto one = averageChannelsByDevice(grey, {}, 1);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0], averageByDevice(grey));
    ASSERT_EQ((*one)[0].size(), 51u);
    // Black is read four times in all, and the mean is 25.6.
    EXPECT_NEAR((*one)[0].back().L, (25 + 25.4 + 25.8 + 26.2) / 4, 1e-9);

    // Four ramps, each with its black read twice: four ramps of 21, each black its own mean.
    auto four = averageChannelsByDevice(ramps(4, 21, 1), {}, 4);
    // 88 readings cut into runs of 22: the 21 values once over, then the second black.
    ASSERT_TRUE(four);
    ASSERT_EQ(four->size(), 4u);
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ((*four)[size_t(c)].size(), 21u) << c;
        EXPECT_EQ((*four)[size_t(c)].front().a, c) << c;  // nothing of another ink
        EXPECT_EQ((*four)[size_t(c)].back().a, c) << c;
        EXPECT_NEAR((*four)[size_t(c)].back().L, ((25.0 - 5 * c) + (25.4 - 5 * c)) / 2, 1e-9) << c;
    }
    // One reading per value and ramp cuts as before.
    const auto once = ramps(4, 21, 0);
    auto plain = averageChannelsByDevice(once, {}, 4);
    ASSERT_TRUE(plain);
    // The fourth ramp starts at reading 3 * 21 = 63.
    EXPECT_EQ((*plain)[3], averageChannel({once.begin() + 63, once.end()}));
}

TEST(ChannelAveraging, ReadingsThatAreNotThatManyRampsAreNotCut) {
    // No names are given, so only the file-order cut is tried. 54 grey readings are too few for 2
    // * 51; 84 readings cut in three begin on different values; 92 do not divide by three.
    const struct Case {
        const char* what;
        std::vector<DeviceLabSample> samples;
        size_t channels;
    } cases[] = {
        {"a grey ramp with repeated blacks for two inks", ramps(1, 51, 3), 2},
        {"four ramps for three inks", ramps(4, 21, 0), 3},
        {"four ramps for two inks (each half would hold every value twice)", ramps(4, 21, 0), 2},
        {"four ramps with repeats for three inks", ramps(4, 21, 2), 3},
        {"a ramp short of a value for two inks",
         [] {
             auto s = ramps(2, 21, 0);
             // Index 30 lies in the second ramp, leaving 41 readings where 2 * 21 are needed.
             s.erase(s.begin() + 30);
             return s;
         }(),
         2},
        {"no readings", {}, 2},
    };
    for (const auto& c : cases) EXPECT_FALSE(averageChannelsByDevice(c.samples, {}, c.channels)) << c.what;
}

}  // namespace
}  // namespace palomir
