/*
 * Checks which rows of a Lab ramp are sampled, by numbering the rows so that each sample reveals
 * the index it came from. The expected lists cover long and short ramps, a rounding case and the
 * inputs that give an empty result.
 */
#include "views/editors/resample_lab_rows.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// Row k holds (k, -k, 2k) and one extra value that must be ignored.
std::vector<std::vector<double>> numberedRows(int n) {
    std::vector<std::vector<double>> rows;
    for (int k = 0; k < n; ++k) rows.push_back({double(k), double(-k), double(2 * k), 999.0});
    return rows;
}

// Reads the row index back from L*. The checks on a and b would fail if the channels were swapped
// or taken from different rows.
std::vector<int> pickedRows(const std::vector<CIELab>& samples) {
    std::vector<int> picks;
    for (const CIELab& s : samples) {
        EXPECT_EQ(s.a, -s.L);
        EXPECT_EQ(s.b, 2 * s.L);
        picks.push_back(int(s.L));
    }
    return picks;
}

TEST(ResampleLabRows, PicksTwentyTwoRows) {
    // Ramps shorter than 22 rows repeat some: with 10 rows, i = 3 gives 1.43 and picks row 1
    // again. With 21 rows, i = 20 already picks the last row, which is then added once more.
    const struct {
        int rows;
        std::vector<int> picks;
    } cases[] = {
        {256, {0, 12, 24, 36, 48, 60, 73, 85, 97, 109, 121, 134, 146, 158, 170, 182, 195, 207, 219, 231, 243, 255}},
        {101, {0, 4, 9, 14, 19, 24, 28, 33, 38, 43, 48, 52, 57, 62, 67, 72, 76, 81, 86, 91, 96, 100}},
        {21, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20}},
        {10, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(pickedRows(resampleLabRows(numberedRows(c.rows))), c.picks) << c.rows;

    // The truncated quotient picks row 60 where floor(7 · 183 / 21) would give 61.
    EXPECT_EQ(pickedRows(resampleLabRows(numberedRows(183)))[7], 60);
    EXPECT_TRUE(resampleLabRows({}).empty());
    // The only row is picked but has two values, so the whole result is empty.
    EXPECT_TRUE(resampleLabRows({{50, 0}}).empty());
}

}  // namespace
}  // namespace palomir
