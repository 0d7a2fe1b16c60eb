/*
 * Pins the target, preset and curve-saving arithmetic to small inputs whose results can be worked
 * out by hand. The shared ramp helper builds Lab lists that go through resampling, range fitting
 * and end-point roll-off, and the checks look mainly at the first and last entries, where those
 * rules meet their limits. Presets, node indexes, tone codes and ink roles are compared with
 * literal values. The tests keep no state between them, so their order does not matter.
 */
#include "predictor/ui/predictor_target_rules.h"

#include <gtest/gtest.h>

#include "core/colour/colour_conversions.h"
#include "imaging/photoshop_curve.h"

namespace palomir {
namespace {

// L* runs linearly from top to bottom while a* stays 3 and b* stays -2, so a changed a* or b*
// shows at once. With n = 1 the step is 0/0 and L* is not a number, so such a list is good only
// for checking its size.
std::vector<simdCIELab> ramp(double top, double bottom, std::size_t n = 256) {
    std::vector<simdCIELab> out;
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(std::vector<double>{top + (bottom - top) * static_cast<double>(i) / double(n - 1), 3, -2});
    return out;
}

TEST(PredictorTargetRulesTest, ResampleKeepsShortAndFullListsAndInterpolatesTheRest) {
    EXPECT_EQ(resampledTo256(ramp(90, 10, 1)).size(), 1u);
    const auto full = ramp(90, 10);
    EXPECT_EQ(resampledTo256(full), full);
    const auto out = resampledTo256(ramp(90, 10, 3));
    ASSERT_EQ(out.size(), 256u);
    EXPECT_DOUBLE_EQ(out.front().LAB[0], 90);
    EXPECT_DOUBLE_EQ(out.back().LAB[0], 10);
    // The three inputs are L* 90, 50 and 10. Entry 51 of 255 lies 0.4 of the way from the first to
    // the second, giving 90 - 0.4 × 40 = 74.
    EXPECT_NEAR(out[51].LAB[0], 90 - 80 * 51 / 255.0, 1e-9);
}

TEST(PredictorTargetRulesTest, NormalizeAndMatchFollowTheirRanges) {
    struct Case {
        double top, bottom;
        TargetRangeChoice choice;
        double wantTop, wantBottom;
    };
    // printable 10…95
    for (const Case& c : std::vector<Case>{
             {99, 0, TargetRangeChoice::normalize, 95, 10},
             {99, 0, TargetRangeChoice::match, 95, 10},   // wider: compressed into the range
             {90, 30, TargetRangeChoice::match, 90, 30},  // inside: kept
             {90, 30, TargetRangeChoice::normalize, 95, 10},
             {99, 96, TargetRangeChoice::match, 95, 10},  // no overlap: as Normalize, tone order kept
             {5, 2, TargetRangeChoice::match, 95, 10},
             {50, 50, TargetRangeChoice::normalize, 50, 50},  // flat: unscaled
         }) {
        const auto out = fitTargetRange(ramp(c.top, c.bottom), c.choice, 10, 95);
        EXPECT_NEAR(out.front().LAB[0], c.wantTop, 1e-9) << c.top << "…" << c.bottom;
        EXPECT_NEAR(out.back().LAB[0], c.wantBottom, 1e-9) << c.top << "…" << c.bottom;
        EXPECT_EQ(out[7].LAB[1], 3);
    }
    // The ends are off by 0.5 and 0.9, both within the 1 L* tolerance; in the next check the low
    // end alone is off by 1.1, which is enough.
    EXPECT_FALSE(targetRangeDiffers(10.5, 95.9, 10, 95));
    EXPECT_TRUE(targetRangeDiffers(8.9, 95, 10, 95));
}

TEST(PredictorTargetRulesTest, RollOffGivesTheEndPointsColoursAtTheEnds) {
    const CIELab paper(95, 1, 4), dmax(10, -1, -3);
    const auto out = rollOffTowardsEndPoints(ramp(95, 10), 10, 95, paper, dmax);
    EXPECT_DOUBLE_EQ(out.front().LAB[1], 1);
    EXPECT_DOUBLE_EQ(out.front().LAB[2], 4);
    EXPECT_DOUBLE_EQ(out.back().LAB[1], -1);
    EXPECT_DOUBLE_EQ(out.back().LAB[2], -3);
    // Entry 128 has L* of about 52.3, far from both roll-off zones: above 83 and below 18 for this
    // range.
    EXPECT_DOUBLE_EQ(out[128].LAB[1], 3);  // mid-range untouched
}

TEST(PredictorTargetRulesTest, PresetsBecomeThreePointCurves) {
    using P = std::vector<point>;
    // Two values give the middle point p1 and return to p0 at 100; four values give p2 = 70 in the
    // middle and p3 = 90 at the end.
    EXPECT_EQ(presetCurvePoints({20, 80}, 1), (P{{0, 20}, {50, 80}, {100, 20}}));
    EXPECT_EQ(presetCurvePoints({10, 40, 70, 90}, 1), (P{{0, 10}, {50, 70}, {100, 90}}));
    EXPECT_EQ(presetCurvePoints({35}, 1), (P{{0, 35}, {50, 35}, {100, 35}}));
    EXPECT_EQ(presetCurvePoints({120}, 1), (P{{0, 100}, {50, 100}, {100, 100}}));

    const std::vector<std::string> names{"Carbon", "Cool", "Warm"};
    // Fractions scale to percent; a name that matches goes to its component, others by position.
    auto curves = blendPresetCurves(names, {{"Warm", std::vector<double>{0.5}}, {"Nope", std::vector<double>{0.2}}});
    EXPECT_EQ(curves[2], (P{{0, 50}, {50, 50}, {100, 50}}));
    // "Nope" matches no component, so its position in the settings, 1, sends it to Cool. Carbon is
    // left without a setting and gets the flat two-point curve.
    EXPECT_EQ(curves[1], (P{{0, 20}, {50, 20}, {100, 20}}));
    EXPECT_EQ(curves[0], (P{{0, 0}, {100, 0}}));
    // Any value above 1: taken as percent.
    curves = blendPresetCurves(names, {{"Carbon", std::vector<double>{0.5, 40}}});
    // The 40 marks the whole setting as percent, so 0.5 stays 0.5 instead of becoming 50.
    EXPECT_EQ(curves[0], (P{{0, 0.5}, {50, 40}, {100, 0.5}}));
}

TEST(PredictorTargetRulesTest, TargetNodesAndReadout) {
    const auto idx = targetNodeIndexes(256);
    ASSERT_EQ(idx.size(), 51u);
    // The spacing is 255 / 50 = 5.1, rounded to whole entries: the fifth step falls on 25.5 and
    // becomes 26.
    EXPECT_EQ((std::vector<std::size_t>(idx.begin(), idx.begin() + 6)),
              (std::vector<std::size_t>{0, 5, 10, 15, 20, 26}));
    EXPECT_EQ(idx[49], 250u);
    EXPECT_EQ(idx[50], 255u);
    EXPECT_EQ(twoDecimalReadout(1.2345), "1.23");
    // 0.125 is exact in binary, so this is a true tie; rounding half to even would give 0.12.
    EXPECT_EQ(twoDecimalReadout(0.125), "0.13");
}

TEST(PredictorTargetRulesTest, IdentityPhotoshopCurveGivesTheGreyRamp) {
    PhotoshopCurve_UInt16 curve;
    const auto out = photoshopCurveLabRamp(curve);
    ASSERT_EQ(out.size(), 256u);
    for (int i : {0, 100, 255}) {
        const float g = static_cast<float>(i / 255.0);
        const float3 lab = srgbToLab(float3{g, g, g});
        EXPECT_NEAR(out[static_cast<std::size_t>(i)].LAB[0], lab.x, 1e-4);
    }
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

TEST(PredictorSavingRulesTest, ToneCodesWhitePointAndTonedHighlights) {
    const std::vector<std::tuple<double, double, std::string>> codes{
        {0, 0, "NT"}, {2, 3, "WN"}, {5, 10, "Sep"}, {3, -2, "Sel"}, {-2, -3, "Cl"}, {-2, 3, "Spl"}, {0, 5, "Cst"}};
    for (const auto& [a, b, code] : codes) EXPECT_EQ(predictorToneCode(a, b), code) << a << ", " << b;

    std::vector<double> ramp(256, 6000.0);
    std::vector<double> zeroAt12(256, 3000.0);
    // A zero at the chosen index exempts the channel: it comes back unchanged, although it starts
    // at 3000. The other channel climbs by 6000 / 12 = 500 a step and keeps its own values from
    // step 13 on.
    zeroAt12[12] = 0;
    const auto out = zeroWhitePoint({ramp, zeroAt12}, 12);
    for (std::size_t i = 0; i <= 12; ++i) EXPECT_DOUBLE_EQ(out[0][i], 500.0 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(out[0][13], 6000);
    EXPECT_EQ(out[1], zeroAt12);

    std::vector<double> toned(256, 655.35);
    toned.back() = 30000;
    EXPECT_FALSE(quadHasTonedHighlights({toned}));  // exactly 1 %: no question
    // Both conditions now hold: 700 is above 655.35, and the last value, 30000, is above 700.
    toned.front() = 700;
    EXPECT_TRUE(quadHasTonedHighlights({toned}));
}

TEST(PredictorSavingRulesTest, CMYKRolesFromInkTypesNamesThenPosition) {
    struct Case {
        std::string name;
        std::size_t index;
        InkTypeDictionary types;
        std::optional<std::string> role;
    };
    // The cases follow the order of precedence: ink type, then name, then position. Names are
    // matched without regard to case, as "ky" shows, and index 4 lies past the last position that
    // has a role.
    const Case cases[] = {
        {"Cool Black", 1, {}, "black"},  // black before cool
        {"KC", 0, {}, "cyan"},
        {"B", 3, {}, "black"},
        {"Red Selenium", 0, {}, "magenta"},
        {"ky", 0, {}, "yellow"},
        {"Toner", 3, {}, "yellow"},
        {"Toner", 4, {}, std::nullopt},
        {"Warm", 3, {{"Warm", KCMYInkType::gray}}, "black"},    // the ink type beats the name
        {"Cool", 1, {{"Cool", KCMYInkType::notUsed}}, "cyan"},  // notUsed falls back to the name
        {"Toner", 0, {{"Other", KCMYInkType::cyan}}, "black"},  // no entry for the name
    };
    for (const Case& c : cases) EXPECT_EQ(cmykRole(c.name, c.index, c.types), c.role) << c.name << " @" << c.index;
}

}  // namespace
}  // namespace palomir
