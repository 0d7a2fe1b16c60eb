/*
 * Checks the chart table and its pairing from two sides: against literal rows, and against the
 * encoder lists the table is built from. A last test compares the spectrum conversion of
 * DualQuadInkPredictor with the namespace's own function. The chart tests need no measured data,
 * since made-up colours are enough to show which patch each measurement landed on.
 */
#include "predictor/engine/kcmy_lab_encoded_ink_predictor_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/quad/encoded_quad.h"
#include "predictor/engine/dual_quad_ink_predictor.h"

namespace palomir {
namespace {

// L* falls by 0.3 per patch, so no two colours are equal and a pairing shifted by one row would
// show. Even at 300 patches L* stays above 10.
std::vector<CIELab> measurements(std::size_t n) {
    std::vector<CIELab> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(100 - static_cast<double>(i) * 0.3, 0.1 * i, -0.1 * i);
    return out;
}

TEST(KCMYLabEncodedInkPredictorModel, PairsChartPatchesByTable) {
    const KCMYLabEncodedInkPredictorModel model(measurements(279));
    ASSERT_EQ(model.endcodedReferenceLuts.size(), 279u);
    ASSERT_EQ(model.encodedInput.size(), 279u);
    struct Case {
        std::size_t index;
        double id, input, K, C, M, Y;
    };
    // The cases sit at the edges of the blocks and at points inside them. Index 176 is 41 + 19 * 7
    // + 2, the third level (38.82%) of the twentieth mix.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0, 0},
        {1, 1, 10.2, 1, 0, 0, 0},
        {10, 10, 100, 1, 0, 0, 0},
        {14, 14, 40.39, 0, 1, 0, 0},
        {40, 40, 100, 0, 0, 0, 1},
        {41, 42, 12.55, 0.75, 0.25, 0, 0},
        {47, 48, 87.84, 0.75, 0.25, 0, 0},
        {48, 49, 12.55, 0.75, 0, 0.25, 0},
        {176, 177, 38.82, 0, 0.66, 0.33, 0},
        {278, 279, 87.84, 0, 0.75, 0, 0.25},
    };
    for (const auto& c : cases) {
        const auto& row = model.endcodedReferenceLuts[c.index];
        // Exact equality holds because a whole number divided by 100 gives the same double as the
        // two-decimal literal.
        EXPECT_EQ(row, (std::vector<double>{c.id, c.input, c.K, c.C, c.M, c.Y})) << c.index;
        const auto& p = model.encodedInput[c.index];
        EXPECT_EQ(p.lab, model.originalMeausurements[c.index]);
        EXPECT_EQ(p.inputValue, c.input);
        EXPECT_EQ((std::vector<double>{p.K, p.C, p.M, p.Y}), (std::vector<double>{c.K, c.C, c.M, c.Y}));
    }
    // A partial chart pairs only what was measured, and 300 measurements stop at the table's 279
    // rows.
    EXPECT_EQ(KCMYLabEncodedInkPredictorModel(measurements(10)).encodedInput.size(), 10u);
    EXPECT_EQ(KCMYLabEncodedInkPredictorModel(measurements(300)).encodedInput.size(), 279u);
    EXPECT_TRUE(KCMYLabEncodedInkPredictorModel({}).encodedInput.empty());
}

TEST(KCMYLabEncodedInkPredictorModel, FollowsTheFourInkEncoderLists) {
    const auto& table = kcmyEncodedReferenceTable();
    auto percent = [](int level) { return std::round(level / 255.0 * 10000) / 100; };
    for (std::size_t m = 0; m < 34; ++m)
        for (std::size_t l = 0; l < 7; ++l) {
            // Mixes start at row 41, after the paper and 4 * 10 single-ink rows, and each takes
            // seven rows.
            const auto& row = table[41 + m * 7 + l];
            const auto& mix = InkPredictorEncoder::inkCombinations[m];
            EXPECT_EQ((std::vector<double>(row.begin() + 2, row.end())), (std::vector<double>(mix.begin(), mix.end())));
            EXPECT_EQ(row[1], percent(InkPredictorEncoder::lut8[l]));
        }
    for (std::size_t ink = 0; ink < 4; ++ink)
        for (std::size_t l = 0; l < 10; ++l)
            EXPECT_EQ(table[1 + ink * 10 + l][1], percent(InkPredictorEncoder::lut11noWhite[l]));
    // The loops above would follow a changed encoder list without failing; these literals pin the
    // percentages themselves.
    const std::vector<double> written = {10.2, 20, 30.2, 40.39, 50.2, 60.39, 70.2, 80, 90.2, 100};
    for (std::size_t l = 0; l < 10; ++l) EXPECT_EQ(table[1 + l][1], written[l]);
    const std::vector<double> mixLevels = {12.55, 25.1, 38.82, 50.2, 62.75, 75.29, 87.84};
    for (std::size_t l = 0; l < 7; ++l) EXPECT_EQ(table[41 + l][1], mixLevels[l]);
}

TEST(DualQuadInkPredictor, ForwardsToTheCoreConversion) {
    const std::vector<std::pair<std::vector<double>, int>> cases = {
        {std::vector<double>(36, 1.0), 380},
        {std::vector<double>(36, 0.5), 400},
        {std::vector<double>(20, 0.8), 385},
        {{}, 380},
        {{1.0}, 730},
        {std::vector<double>(5, 1.0), 370},
    };
    // The unqualified call is the namespace's function. Results must match exactly, also for empty
    // and one-sample spectra and for a start below 380.
    for (const auto& [spectrum, start] : cases)
        EXPECT_EQ(DualQuadInkPredictor::spectrumToXYZ(spectrum, start), spectrumToXYZ(spectrum, start)) << start;
    // A flat spectrum of ones must give a Y of 100, with a small tolerance for the rounding of the
    // sum.
    EXPECT_NEAR(DualQuadInkPredictor::spectrumToXYZ(std::vector<double>(36, 1.0), 380).y, 100, 1e-9);
    EXPECT_EQ(DualQuadInkPredictor::spectrumToXYZ({}, 380), (CIEXYZ{0, 0, 0}));
}

}  // namespace
}  // namespace palomir
