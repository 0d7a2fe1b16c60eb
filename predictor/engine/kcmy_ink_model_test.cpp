/*
 * Checks the ink model from its built-in ramps up to a full prediction, using small synthetic
 * four-ink profiles and hand-made rows. The helpers build profiles whose curves are flat, so a
 * blended value can be worked out from the levels alone. Tests of the queue wait with an empty
 * sync job, which relies on jobs running in order. Several tests reuse one model on purpose, so
 * the order of their steps is part of what they check.
 */
#include "predictor/engine/kcmy_ink_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

// Component c gets two channels that are flat at 1000 × (c + 1), so the third ink reads 3000
// everywhere. The number of names sets the number of components, which lets a test build a profile
// with too few. labCount must not exceed the length of the synthetic ramp, because the copy is not
// bounded.
std::shared_ptr<PLM_Profile> fourInkProfile(std::vector<std::string> names, std::size_t labCount = 21) {
    const auto ramps = synthetic::defaultRamps();
    auto profile = std::make_shared<PLM_Profile>();
    for (std::size_t c = 0; c < names.size(); ++c) {
        auto component = std::make_shared<PLM_InkComponent>(names[c]);
        component->curveArray = QuadCurveSet(2, std::vector<double>(256, 1000.0 * static_cast<double>(c + 1)));
        std::vector<CIELab> lab(ramps[c % 4].begin(), ramps[c % 4].begin() + static_cast<std::ptrdiff_t>(labCount));
        component->labArray = lab;
        profile->inkComponents.push_back(component);
    }
    return profile;
}

simdCIELab lab(double L, double a, double b) { return simdCIELab(std::vector<double>{L, a, b}); }

// Compares with exact equality, since the ramps must hold the widened floats bit for bit. The
// first, middle and last steps are repeated here as literals, so an edit of those table rows shows
// up.
TEST(KCMYInkModel, DefaultRampsAreTheSinglePrecisionTable) {
    struct Case {
        std::size_t step;
        std::array<float, 12> values;
    };
    const Case cases[] = {
        {0,
         {98.6300f, 0.3100f, 0.8100f, 98.6400f, 0.3000f, 0.8400f, 98.6100f, 0.3000f, 0.8400f, 98.6100f, 0.3300f,
          0.9000f}},
        {10,
         {53.6816f, 3.3213f, 7.8218f, 55.6884f, -13.0062f, -9.3155f, 57.2231f, 24.3678f, 1.9217f, 56.3844f, 0.9985f,
          20.8985f}},
        {20,
         {13.0939f, 0.4720f, 0.4564f, 16.9037f, 5.1707f, -1.2197f, 19.5424f, 2.3230f, 3.1229f, 18.2554f, -1.2688f,
          0.5089f}},
    };
    const std::vector<simdCIELab>* ramps[] = {&KCMY_InkModel::K_Lab(), &KCMY_InkModel::C_Lab(), &KCMY_InkModel::M_Lab(),
                                              &KCMY_InkModel::Y_Lab()};
    for (const auto& c : cases)
        for (std::size_t ink = 0; ink < 4; ++ink) {
            ASSERT_EQ(ramps[ink]->size(), 21u);
            // Column ink * 3 + v mirrors the table layout: ink 3 (Y), value 1 (a*) is column 10.
            for (std::size_t v = 0; v < 3; ++v)
                EXPECT_EQ((*ramps[ink])[c.step].LAB[v], static_cast<double>(c.values[ink * 3 + v]))
                    << c.step << " " << ink;
        }
    EXPECT_NE(KCMY_InkModel::K_Lab()[0].LAB[1], 0.31);  // widened, not the decimal
}

// Covers upper and mixed case, inks out of order, an unknown role, and names that match no role
// word.
TEST(KCMYInkModel, ComponentRolesByName) {
    const auto named = fourInkProfile({"warm", "CARBON", "Selenium", "cool"});
    EXPECT_EQ(componentIndex("K", *named), 1u);
    EXPECT_EQ(componentIndex("C", *named), 3u);
    EXPECT_EQ(componentIndex("M", *named), 2u);
    EXPECT_EQ(componentIndex("Y", *named), 0u);
    EXPECT_EQ(componentIndex("Q", *named), 0u);
    const auto plain = fourInkProfile({"one", "two", "three", "four"});
    for (const char* role : {"K", "C", "M", "Y"}) EXPECT_EQ(componentIndex(role, *plain), 0u);
    // "Warm Cyan" is no exact word: the role words are compared whole here.
    EXPECT_EQ(componentIndex("C", *fourInkProfile({"Warm Cyan", "b", "m", "y"})), 0u);
}

// The refused profiles run first on a model that holds nothing, so the empty getters prove that a
// refusal stores nothing. Loading the good profile earlier would hide that.
TEST(KCMYInkModel, ComponentsLabRefusesAndLoads) {
    auto model = KCMY_InkModel::create();
    const auto good = fourInkProfile({"Carbon", "Cool", "Selenium", "Warm"});
    auto shortRole = fourInkProfile({"Carbon", "Cool", "Selenium", "Warm"});
    // Leaves 20 steps against the first component's 21, which is one too few.
    shortRole->inkComponents[2]->labArray->pop_back();
    auto noCurves = fourInkProfile({"Carbon", "Cool", "Selenium", "Warm"});
    noCurves->inkComponents[3]->curveArray.reset();
    auto noLab = fourInkProfile({"Carbon", "Cool", "Selenium", "Warm"});
    noLab->inkComponents[0]->labArray.reset();
    for (const auto& refused : {fourInkProfile({"Carbon", "Cool", "Selenium"}), shortRole, noCurves, noLab,
                                std::make_shared<PLM_Profile>()}) {
        EXPECT_FALSE(model->componentsLab(*refused));
        EXPECT_TRUE(model->componentsLab().empty());
        EXPECT_TRUE(model->separatedComponentsLabArray().empty());
    }
    const auto rows = model->componentsLab(*good);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 256u);
    EXPECT_EQ(model->componentsLab().size(), 256u);
    EXPECT_EQ(model->separatedComponentsLabArray().size(), 4u);
    // Index 1 is role C, and "Cool" sits in slot 1 of this profile, so the curves must match that
    // component's.
    EXPECT_EQ(model->componentCurves()[1], *good->inkComponents[1]->curveArray);
    EXPECT_EQ(model->componentRamps()[3].size(), 21u);
}

// Runs on the calling thread, so the results can be read straight away without waiting for the
// queue.
TEST(KCMYInkModel, PredictionWithoutAProfileUsesTheDefaults) {
    auto model = KCMY_InkModel::create();
    model->runPrediction();
    const auto rows = model->componentsLab();
    ASSERT_EQ(rows.size(), 256u);
    const auto levels = model->predictedLevels();
    const auto colours = model->predictedLab();
    ASSERT_EQ(levels.size(), 256u);
    ASSERT_EQ(colours.size(), 256u);
    // Exact equality is expected because the first knot is pure K and the spline starts on it.
    EXPECT_EQ(levels[0].all, (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(colours[0], rows.front().K);
    EXPECT_EQ(colours[255], rows.back().K);
    // No profile means no curves, hence no channels to blend, although levels and colours are
    // there.
    EXPECT_TRUE(model->blendedQuad().empty());
    // The neutral target pulled into every row's reach.
    const auto target = model->targetLab();
    ASSERT_EQ(target.size(), 256u);
    // The neutral target is also stored in the model, so a later prediction starts from it as a
    // set target.
    EXPECT_EQ(target, splineResampleLabRamp(makeClampedTargetLab(rows, 0, 0)));
}

// Follows one prediction from loaded profile to blended curves, then a failed one on the same
// model.
TEST(KCMYInkModel, BlendsTheLoadedCurves) {
    struct Delegate : v3BlendingDelegate {
        std::atomic<int> calls{0};
        void predictionDidUpdate() override { ++calls; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto model = KCMY_InkModel::create();
    model->setDelegate(delegate);
    const auto profile = fourInkProfile({"Carbon", "Cool", "Selenium", "Warm"});
    model->componentsLab(*profile);
    // The target is built from the model's own rows, so the profile has to be loaded first.
    model->setTargetLab(makeClampedTargetLab(model->componentsLab(), 3, 6));
    model->predict();
    // The queue is serial, so this empty job returns after the prediction queued before it has
    // finished. Without it the checks below would race with the solve.
    model->predictionQueue()->sync([] {});
    EXPECT_EQ(delegate->calls, 1);
    const auto quad = model->blendedQuad();
    const auto levels = model->predictedLevels();
    ASSERT_EQ(quad.size(), 2u);
    ASSERT_EQ(quad[0].size(), 256u);
    const auto& l = levels[100].all;
    // The flat curves reduce the blend to a weighted sum of 1000, 2000, 3000 and 4000 at any step;
    // step 100 is a sample from the middle.
    EXPECT_NEAR(quad[1][100], 1000 * l[0] + 2000 * l[1] + 3000 * l[2] + 4000 * l[3], 1e-9);
    // Blending again gives the same doubles because neither the levels nor the curves have changed
    // since the prediction.
    EXPECT_EQ(quad, model->makeBlendedQuad());

    // A short target gives no result, but the window still hears the prediction ended.
    model->setTargetLab(std::vector<simdCIELab>(10, lab(50, 0, 0)));
    model->runPrediction();
    EXPECT_EQ(delegate->calls, 2);
    // The failed run publishes nothing, so the 256 levels of the first prediction are still there.
    EXPECT_EQ(model->predictedLevels().size(), 256u);
}

// The four colours span a* -10..20 and b* -8..25, and the K ink has L* 50.
TEST(KCMYInkModel, TargetsStayInsideEachRowsReach) {
    KCMYsimdLab row;
    row.all = {lab(50, 1, 2), lab(52, -10, -8), lab(51, 20, 1), lab(53, 0, 25)};
    // K is set separately from all because the clamping reads L* through row.K, while the a* and
    // b* limits are computed from the row's colours.
    row.K = row.all[0];
    row.computeABRanges();
    const std::vector<KCMYsimdLab> rows(3, row);
    auto clamped = makeClampedTargetLab(rows, 99, -99);
    EXPECT_EQ(clamped[0].LAB, (std::vector<double>{50, 20, -8}));
    const auto measured = makeTargetLab({lab(70, 5, 5), lab(70, -30, 40), lab(70, 0, 0)}, rows);
    ASSERT_EQ(measured.size(), 3u);
    // Measurement 1 is L* 70, a* -30, b* 40: L* is replaced by K's 50, a* rises to -10 and b*
    // drops to 25.
    EXPECT_EQ(measured[1].LAB, (std::vector<double>{50, -10, 25}));
    EXPECT_TRUE(makeTargetLab({lab(70, 5, 5)}, rows).empty());
    // One measurement with two values empties the whole result, not just its own row.
    EXPECT_TRUE(makeTargetLab({lab(70, 5, 5), simdCIELab(std::vector<double>{1, 2}), lab(1, 1, 1)}, rows).empty());
}

// Each case makes a single adjustment, so the expected values are the bare products of the
// factors.
TEST(KCMYInkModel, AdjustmentRuleByTable) {
    struct Case {
        KCMY levels;
        simdCIELab mix, target;
        double kB;
        std::array<double, 3> expected;  // C, M, Y
    };
    // In the third case C starts at 0 and is only shrunk, so it stays 0 without a seed. In the
    // fourth, C is seeded on a* and then scaled again on b*, giving 0.05 × 1.0025 × 1.025.
    const Case cases[] = {
        // a* up grows M; b* up grows Y only past the neutral's b*.
        {KCMY(0.5, 0.2, 0.2, 0.2),
         lab(50, 0, 0),
         lab(50, 5, 5),
         2,
         {0.2 * 0.99875 * 0.99875, 0.2 * 1.00125, 0.2 * 1.025}},
        {KCMY(0.5, 0.2, 0.2, 0.2), lab(50, 0, 0), lab(50, 5, 1), 2, {0.2 * 0.99875 * 0.99875, 0.2 * 1.00125, 0.2}},
        // Levels at 0 restart from 0.1 (M on the a* branch, Y) or 0.05 (C, M on the b* branch).
        {KCMY(1, 0, 0, 0), lab(50, 0, 0), lab(50, 5, 5), 2, {0, 0.1 * 1.00125, 0.1 * 1.025}},
        {KCMY(1, 0, 0, 0), lab(50, 0, 0), lab(50, -5, -5), 2, {0.05 * 1.0025 * 1.025, 0.05 * 1.0125, 0}},
    };
    for (const auto& c : cases) {
        const auto out = adjustInkMix(c.levels, c.mix, c.target, c.kB);
        EXPECT_DOUBLE_EQ(out.C, c.expected[0]);
        EXPECT_DOUBLE_EQ(out.M, c.expected[1]);
        EXPECT_DOUBLE_EQ(out.Y, c.expected[2]);
        EXPECT_EQ(out.K, c.levels.K);
    }
}

// Shows that the search ends either way: at the cap for a target out of reach, within the
// tolerance for one in reach.
TEST(KCMYInkModel, UnreachableTargetsStopAtTheCap) {
    auto model = KCMY_InkModel::create();
    model->prepareComponentsLab();
    const auto rows = model->componentsLab();
    // The highest a* in the built-in table is about 25.2, so a* 60 sends all 20 searched knots to
    // the cap, close to three million passes. This makes it the slow part of the test.
    const auto solved = solveInkLevels(std::vector<simdCIELab>(256, lab(50, 60, 0)), rows);
    ASSERT_TRUE(solved);
    EXPECT_EQ(solved->first.size(), 256u);
    EXPECT_EQ(solved->second.size(), 256u);
    EXPECT_FALSE(solveInkLevels(std::vector<simdCIELab>(255, lab(50, 0, 0)), rows));

    // A reachable step ends within the tolerance.
    const auto& row = rows[128];
    // The middle of both ranges keeps the target away from the limits, where a mix might not
    // exist.
    const auto target = lab(50, (row.minA + row.maxA) / 2, (row.minB + row.maxB) / 2);
    const auto [levels, mix] = solveInkMixStep(row, target, KCMY(0.5, 0.15, 0.15, 0.1));
    EXPECT_NEAR(mix.LAB[1], target.LAB[1], 0.05);
    EXPECT_NEAR(mix.LAB[2], target.LAB[2], 0.05);
    // Equality is exact, not approximate, so mixLab and the search's own mixing must keep adding
    // in the same order.
    EXPECT_EQ(mixLab(levels.all, row), mix);
}

// The prediction must use the target as it was when predict() was called, however the second
// thread's writes interleave with the solve.
TEST(KCMYInkModel, ATargetChangedDuringAPredictionDoesNotReachIt) {
    auto model = KCMY_InkModel::create();
    model->componentsLab(*fourInkProfile({"Carbon", "Cool", "Selenium", "Warm"}));
    const auto rows = model->componentsLab();
    const auto target = makeClampedTargetLab(rows, 4, 8);
    model->setTargetLab(target);
    // The snapshot is taken inside this call, before the other thread exists, so the first target
    // is the one solved.
    model->predict();
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) model->setTargetLab(makeClampedTargetLab(rows, -5, -5));
    });
    other.join();
    model->predictionQueue()->sync([] {});
    // Solved again directly from the first target; the solve has no random part, so the levels
    // must match exactly.
    auto expected = solveInkLevels(target, rows);
    ASSERT_TRUE(expected);
    EXPECT_EQ(model->predictedLevels().size(), expected->first.size());
    // Steps 0, 15, 30 and so on up to 255 are compared, which includes both ends.
    for (std::size_t i = 0; i < 256; i += 15) EXPECT_EQ(model->predictedLevels()[i].all, expected->first[i].all);
}

// A single K spike at knot 10 makes the spline swing below 0 beside it. Levels between knots may
// therefore be slightly negative, and this test fails if someone adds a clamp.
TEST(KCMYInkModel, SplineResampleLevelsKeepsOvershoot) {
    std::vector<KCMY> levels;
    for (int i = 0; i < 21; ++i) levels.emplace_back(i == 10 ? 1 : 0, 0, 0, i == 10 ? 0 : 1);
    const auto out = splineResampleLevels(levels);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[0].all, (std::vector<double>{0, 0, 0, 1}));
    double lowest = 0;
    for (const auto& l : out) lowest = std::min(lowest, l.K);
    EXPECT_LT(lowest, 0);
}

}  // namespace
}  // namespace palomir
