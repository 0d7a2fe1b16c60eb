/*
 * Checks how patch names are split and how repeated readings are ordered, averaged and scored.
 * Several ordering tests feed 42 readings, which count as 21 steps read twice, in a known
 * arrangement and expect the falling ramp back. A small offset between the two readings of a step
 * shows up halved in the mean, which tells whether the right pairs were averaged.
 */
#include "measurements/located_lab_sample.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// A falling ramp of `steps` readings, 95 down by 4 L* per step.
double rampL(size_t step) { return 95.0 - 4.0 * double(step); }

// A01 and A1 give the same column, as the digits are read as a number.
TEST(SampleGridName, ParsesRowLettersAndDecimalColumn) {
    struct Case {
        const char* name;
        std::optional<SampleGridName> expected;
    } cases[] = {
        {"A1", SampleGridName{"A", 1}},
        {"AB12", SampleGridName{"AB", 12}},
        {"A01", SampleGridName{"A", 1}},
        {"a3", SampleGridName{"a", 3}},
        {"A12b", SampleGridName{"A", 12}},
        {"1A", std::nullopt},
        {"A", std::nullopt},
        {"12", std::nullopt},
        {" A1", std::nullopt},
        {"\u00C9"
         "7",
         SampleGridName{"\u00C9", 7}},            // a letter of any script
        {"A\u0663", std::nullopt},                // Arabic-Indic digit
        {"A99999999999999999999", std::nullopt},  // beyond 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(parseSampleGridName(c.name), c.expected) << c.name;
}

// 102 readings pass over 101 and 86, which leave remainders of 1 and 16, and reach 51 steps twice.
TEST(SampleOrdering, InfersStepsAndReplicates) {
    struct Case {
        int64_t n;
        StepsAndReplicates expected;
    } cases[] = {{42, {21, 2}},   {63, {21, 3}},   {102, {51, 2}}, {256, {128, 2}},
                 {258, {129, 2}}, {512, {256, 2}}, {20, {20, 1}},  {0, {0, 1}}};
    for (const auto& c : cases) EXPECT_EQ(inferStepsAndReplicates(c.n), c.expected) << c.n;
}

TEST(SampleOrdering, TwentyReadingsComeBackSortedAndConvincing) {
    std::vector<LocatedLabSample> samples;
    // 7 has no common factor with 20, so the lightness takes each value from 0 to 19 once, out of
    // order.
    for (int i = 0; i < 20; ++i) samples.push_back({"", i, CIELab(double((i * 7) % 20), 0, 0)});
    auto result = orderLocatedSamples(samples, 0.9);
    EXPECT_TRUE(result.convincing);
    EXPECT_EQ(result.score, 1.0);
    ASSERT_EQ(result.readings.size(), 20u);
    EXPECT_TRUE(
        std::is_sorted(result.readings.begin(), result.readings.end(), [](auto& x, auto& y) { return x.L > y.L; }));
}

TEST(SampleOrdering, TwoPassesAreAveragedAcrossPasses) {
    std::vector<LocatedLabSample> samples;
    for (int pass = 0; pass < 2; ++pass)
        for (int step = 0; step < 21; ++step)
            samples.push_back(
                {"A" + std::to_string(step + 1), pass * 21 + step, CIELab(rampL(size_t(step)) + pass * 0.2, 0, 0)});
    // In reading order, averaging neighbours mixes the last step of pass one with the first of
    // pass two, so that arrangement cannot score 1; averaging across passes does.
    auto result = orderLocatedSamples(samples, 0.9);
    EXPECT_TRUE(result.convincing);
    EXPECT_EQ(result.score, 1.0);
    ASSERT_EQ(result.readings.size(), 21u);
    for (size_t k = 0; k < 21; ++k) EXPECT_NEAR(result.readings[k].L, rampL(k) + 0.1, 1e-12);
}

TEST(SampleOrdering, AdjacentReplicatesWinTheTie) {
    // Each patch read twice in a row, the two readings apart by 0.3 L*: both
    // arrangements score 1, the adjacent one comes first and is kept.
    std::vector<LocatedLabSample> samples;
    for (int step = 0; step < 21; ++step)
        for (int r = 0; r < 2; ++r) samples.push_back({"", step * 2 + r, CIELab(rampL(size_t(step)) + r * 0.3, 0, 0)});
    auto result = orderLocatedSamples(samples, 0.9);
    ASSERT_EQ(result.readings.size(), 21u);
    EXPECT_EQ(result.score, 1.0);
    // Averaging across passes would give 75.15 for the first entry, not 95.15, so the values show
    // which arrangement won.
    for (size_t k = 0; k < 21; ++k) EXPECT_NEAR(result.readings[k].L, rampL(k) + 0.15, 1e-12);
}

// With equal lightness no neighbouring step moves, so the score is 0, yet 21 averaged readings
// still come back.
TEST(SampleOrdering, FlatLightnessIsNotConvincing) {
    std::vector<LocatedLabSample> samples;
    for (int i = 0; i < 42; ++i) samples.push_back({"", i, CIELab(50, 0, 0)});
    auto result = orderLocatedSamples(samples, 0.9);
    EXPECT_FALSE(result.convincing);
    EXPECT_EQ(result.score, 0.0);
    EXPECT_EQ(result.readings.size(), 21u);
    // An empty list has no replicates to compare and counts as convincing.
    EXPECT_TRUE(orderLocatedSamples({}, 0.9).convincing);
}

TEST(SampleOrdering, RowOrderPutsAABetweenAAndB) {
    // 21 rows of 2 columns whose lightness falls in code point order of the row labels
    // (A, AA, B, ..., T), read in scrambled order: only a row order with AA between A
    // and B runs steadily down.
    std::vector<std::string> rows = {"A", "AA"};
    for (char c = 'B'; c <= 'T'; ++c) rows.push_back(std::string(1, c));
    ASSERT_EQ(rows.size(), 21u);
    std::vector<LocatedLabSample> samples;
    for (size_t i = 0; i < 42; ++i) {
        // 5 and 42 share no factor, so every patch is visited once.
        size_t k = (i * 5) % 42;  // scrambled reading order
        size_t row = k / 2, col = k % 2;
        samples.push_back(
            {rows[row] + std::to_string(col + 1), int64_t(i), CIELab(rampL(row) + 0.2 * double(col), 0, 0)});
    }
    auto result = orderLocatedSamples(samples, 0.9);
    EXPECT_TRUE(result.convincing);
    EXPECT_EQ(result.score, 1.0);
    ASSERT_EQ(result.readings.size(), 21u);
    for (size_t k = 0; k < 21; ++k) EXPECT_NEAR(result.readings[k].L, rampL(k) + 0.1, 1e-12);
}

TEST(SampleOrdering, GroupsByLightness) {
    std::vector<LocatedLabSample> samples;
    // 11 and 63 share no factor, so the lightness covers 0 to 62; sorted, the last three are 2, 1
    // and 0 with mean 1.
    for (int i = 0; i < 63; ++i) samples.push_back({"", i, CIELab(double((i * 11) % 63), 0, 0)});
    auto grouped = groupLocatedSamplesByLightness(samples);
    ASSERT_EQ(grouped.size(), 21u);
    EXPECT_DOUBLE_EQ(grouped.front().L, 61.0);  // mean of 62, 61, 60
    EXPECT_DOUBLE_EQ(grouped.back().L, 1.0);
}

// The first two readings average to L 2 and a 1; the third has no partner. A run length of 0, or
// one longer than the list, gives an empty result.
TEST(SampleOrdering, RunMeansDropAnIncompleteRun) {
    std::vector<CIELab> labs = {{1, 0, 0}, {3, 2, 0}, {5, 0, 4}};
    auto runs = averageConsecutiveRuns(labs, 2);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], CIELab(2, 1, 0));
    EXPECT_TRUE(averageConsecutiveRuns(labs, 0).empty());
    EXPECT_TRUE(averageConsecutiveRuns(labs, 4).empty());
}

}  // namespace
}  // namespace palomir
