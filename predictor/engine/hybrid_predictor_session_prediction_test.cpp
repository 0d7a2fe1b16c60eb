/*
 * Checks sparse prediction, manual blends and version-3 profiles against a synthetic printer whose
 * colours are known. Background work lands in queues that the tests run by hand, so they can
 * choose the order in which builds and predictions finish, while the main queue is drained
 * explicitly or through settle(). A recording delegate turns callbacks into strings, and many
 * tests compare that list to prove what was reported and in what order. Expected results often
 * come from calling runSparsePrediction or runManualBlend directly with the same inputs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "core/colour/colour_conversions.h"
#include "platform/foundation/numbers.h"
#include "platform/testing/tool_output.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/hybrid_profile_v3_reference.h"
#include "predictor/engine/test_support/session_fixture.h"

namespace palomir {
namespace {

using namespace session_testing;
namespace fs = std::filesystem;

// The recorder writes a refusal as "fail: " plus its message, so this text has to follow the one
// in the session.
const std::string kNoTarget = "fail: Load measurements and set target values first";

// Component ramps linear in L*, as the workflow prints linearized components.
synthetic::SyntheticPrinter linearizedPrinter() {
    // Entry i moves to i/20 of the way between the ramp's ends, so the 21st entry lands on the
    // bottom. From 95 to 15, entry 5 becomes 75. The ends are read before the loop overwrites
    // them, and a* and b* keep their values.
    auto ramps = synthetic::defaultRamps();
    for (auto& ramp : ramps) {
        const double top = ramp.front().L, bottom = ramp.back().L;
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i].L = top + (bottom - top) * static_cast<double>(i) / 20;
    }
    return synthetic::SyntheticPrinter(ramps);
}

// The synthetic printer's profile as a document whose component names carry the roles.
PLMInkProfileStruct syntheticDocument(const synthetic::SyntheticPrinter& printer, std::optional<std::string> name) {
    // Passing no name leaves the document's profile name empty, which the fallback-name check in
    // MakeProfileV3ByTable needs.
    auto profile = printer.profile(4);
    static const char* names[] = {"Carbon", "Cool", "Selenium", "Warm"};
    for (std::size_t c = 0; c < 4; ++c) {
        profile->inkComponents[c]->name = names[c];
        profile->inkComponents[c]->inkList = PLM_Profile::inkListfor8Ink;
    }
    auto doc = PLMInkProfileStruct::fromProfile(*profile);
    doc.profileName = std::move(name);
    return doc;
}

// Lightness falls evenly while a* and b* stay fixed. The divisor is 255 whatever `n` is, so index
// 51 is always 80 with the default ends, 10 entries stop near 92, and 300 entries run on past 20
// to about 7.
std::vector<simdCIELab> flatTarget(std::size_t n, double a, double b, double from = 95, double to = 20) {
    std::vector<simdCIELab> target;
    for (std::size_t i = 0; i < n; ++i)
        target.emplace_back(std::vector<double>{from + (to - from) * static_cast<double>(i) / 255.0, a, b});
    return target;
}

// A session holding the synthetic four-component profile and its two measured pages,
// predictor built.
class PredictionTest : public SessionTest {
protected:
    // Loading the pages queues predictor builds. They are run here and the events cleared, so each
    // test starts with a predictor installed, empty queues and a record holding just its own
    // callbacks.
    void SetUp() override {
        SessionTest::SetUp();
        loadSynthetic(*session);
        builds.runNewestOnly();
        delegate.events.clear();
    }
    // The ASSERT_TRUE leaves this helper but not the test that called it, so a failure here also
    // shows up as later errors in the caller.
    void loadSynthetic(HybridPredictorSession& s, const synthetic::SyntheticPrinter& printer = linearizedPrinter()) {
        s.loadProfile(syntheticDocument(printer, "Synthetic"));
        ASSERT_TRUE(s.testChartEncoder());
        s.loadPage1Measurements(printer.page(ChartLayouts::page1LUTV3()));
        s.loadPage2Measurements(printer.page(ChartLayouts::lowGamutPage2LUTV3()));
    }
    // Makes one constant 256-step curve per percentage, so the number of arguments decides how
    // many curves the request has.
    static std::vector<std::vector<double>> blendCurves(std::vector<double> percents) {
        std::vector<std::vector<double>> curves;
        for (double p : percents) curves.emplace_back(256, p);
        return curves;
    }
};

// The odd multiples of five fall on halves: steps 5, 15, 25, 35 and 45 are 25.5, 76.5, 127.5,
// 178.5 and 229.5, and all have to go up.
TEST(SparseStepIndex, HalvesRoundUp) {
    const std::vector<std::size_t> expected = {0,   5,   10,  15,  20,  26,  31,  36,  41,  46,  51,  56,  61,
                                               66,  71,  77,  82,  87,  92,  97,  102, 107, 112, 117, 122, 128,
                                               133, 138, 143, 148, 153, 158, 163, 168, 173, 179, 184, 189, 194,
                                               199, 204, 209, 214, 219, 224, 230, 235, 240, 245, 250, 255};
    std::vector<std::size_t> got;
    for (int s = 0; s <= 50; ++s) got.push_back(sparseStepIndex(s));
    EXPECT_EQ(got, expected);
}

// Uses the plain session fixture, which has no predictor. The first call lacks both target and
// predictor, the second has a full target and is still refused. Neither may queue a run.
TEST_F(SessionTest, PredictionRefusesMissingOrShortTargets) {
    session->calculatePrediction();
    session->setTargetLab(flatTarget(256, 0, 0));
    session->calculatePrediction();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{kNoTarget, "target", kNoTarget}));
    EXPECT_EQ(builds.size(), 0u);
}

// Here the predictor exists, so the target alone causes the refusal: empty, 10 entries long, or
// full length with one incomplete entry.
TEST_F(PredictionTest, PredictionRefusesShortTargets) {
    for (auto target : {std::vector<simdCIELab>{}, flatTarget(10, 0, 0)}) {
        session->setTargetLab(target);
        // Setting a target is an event of its own; clearing it leaves just the refusal to compare.
        delegate.events.clear();
        session->calculatePrediction();
        EXPECT_EQ(delegate.events, (std::vector<std::string>{kNoTarget}));
    }
    auto ragged = flatTarget(256, 0, 0);
    // The length is right and the first 200 entries are sound, so only the per-entry check can
    // catch this one.
    ragged[200] = simdCIELab(std::vector<double>{50, 0});
    session->setTargetLab(ragged);
    delegate.events.clear();
    session->calculatePrediction();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{kNoTarget}));
    EXPECT_EQ(builds.size(), 0u);
}

// The target comes from the predictor's own K-only ramp, so the prediction can reach it and a
// small average error is expected. The bound is 2.0, not zero, because table lookup, smoothing and
// interpolation each leave some error.
TEST_F(PredictionTest, KOnlyTargetClosesTheLoop) {
    session->resetTargetToKOnlyRamp();
    session->calculatePrediction();
    settle();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"target", "prediction"}));
    EXPECT_EQ(session->predictedLab().size(), 51u);
    EXPECT_EQ(session->blendWeights().size(), 256u);
    EXPECT_EQ(session->quadCurve().size(), 8u);
    EXPECT_LT(session->avgDeltaE(), 2.0);
    std::printf("closed-loop K-only avgDeltaE = %.3f\n", session->avgDeltaE());
    for (const auto& ch : session->quadCurve())
        for (double v : ch) {
            // Curve values have to stay within 16 bits after blending, pulling and stretching.
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 65535);
        }
}

// Exact zero is expected, not a small value: once all 51 mixes have lost KY, smoothing and
// interpolating between them cannot bring it back. The sum check shows that the remaining weights
// were normalized again.
TEST_F(PredictionTest, CoolTargetsDropTheWarmToner) {
    // b* far below the neutral's own: every sparse step's KY is zeroed.
    const auto result =
        runSparsePrediction(*session->predictor(), flatTarget(256, -2, -12), session->loadedProfile().get());
    for (const auto& w : result.blendWeights) {
        EXPECT_EQ(w.KY, 0);
        EXPECT_NEAR(w.sum(), 1, 1e-9);
    }
}

// With no table, each step keeps its placeholder of pure K, (50, 0, 0) and a ΔE of 100. The target
// needs 300 entries for this to show, since with 256 the re-prediction would replace those colours
// with the cube's.
TEST_F(PredictionTest, TablelessPredictorAndLongTargets) {
    const auto& built = *session->predictor();
    const HybridPredictor cubeOnly(*built.referenceFile(), built.colorCube(), nullptr);
    const auto target300 = flatTarget(300, 0, 0);
    auto result = runSparsePrediction(cubeOnly, target300, session->loadedProfile().get());
    EXPECT_DOUBLE_EQ(result.avgDeltaE, 100);
    ASSERT_EQ(result.blendWeights.size(), 256u);
    for (const auto& w : result.blendWeights) EXPECT_EQ(w, (BlendWeights{1, 0, 0, 0}));
    for (const auto& lab : result.predictedLab) EXPECT_EQ(lab.LAB, (std::vector<double>{50, 0, 0}));

    // With a table but a long target: no remap, no re-prediction; sizes still hold.
    result = runSparsePrediction(built, target300, session->loadedProfile().get());
    EXPECT_EQ(result.predictedLab.size(), 51u);
    EXPECT_EQ(result.blendWeights.size(), 256u);
}

// Two runs are queued and finished in reverse order. The older one then delivers last with an
// outdated ticket, so it may neither replace the fields nor notify the delegate.
TEST_F(PredictionTest, OnlyTheNewestRunStands) {
    const auto first = flatTarget(256, 3, 6);
    const auto second = flatTarget(256, -2, 1);
    session->setTargetLab(first);
    session->calculatePrediction();
    session->setTargetLab(second);
    session->calculatePrediction();
    ASSERT_EQ(builds.size(), 2u);
    builds.run(1);
    MainQueue::drain();
    builds.run(0);
    MainQueue::drain();
    EXPECT_EQ(delegate.count("prediction"), 1u);
    // The run gives the same result for the same inputs, so the installed fields are compared for
    // exact equality with a direct call.
    const auto expected = runSparsePrediction(*session->predictor(), second, session->loadedProfile().get());
    EXPECT_EQ(session->blendWeights(), expected.blendWeights);
    EXPECT_EQ(session->avgDeltaE(), expected.avgDeltaE);
}

// Both target and profile are replaced between the request and its execution. The result must
// match the values held at the time of the request.
TEST_F(PredictionTest, ARunWorksOnItsSnapshot) {
    const auto target = flatTarget(256, 4, 8);
    // Kept here because loading the next document gives the session a different profile, and the
    // expected result needs the old one.
    const auto profile = session->loadedProfile();
    session->setTargetLab(target);
    session->calculatePrediction();
    session->setTargetLab(flatTarget(256, -5, -5));
    session->loadProfile(document({"Cool", "Warm"}));
    settle();
    const auto expected = runSparsePrediction(*session->predictor(), target, profile.get());
    EXPECT_EQ(session->blendWeights(), expected.blendWeights);
    EXPECT_EQ(session->quadCurve(), expected.quadCurve);
    EXPECT_EQ(session->avgDeltaE(), expected.avgDeltaE);
}

// The prediction is requested first but left waiting in its queue while the blend completes. The
// blend has drawn the newer ticket, so the single prediction event and the average of 0 are its
// own.
TEST_F(PredictionTest, ABlendSupersedesARunningPrediction) {
    session->setTargetLab(flatTarget(256, 4, 8));
    session->calculatePrediction();
    session->applyManualBlend(blendCurves({50, 50, 0, 0}));
    // The empty task waits behind the blend, so when it returns the blend has posted its result
    // and the drain can deliver it.
    session->blendQueue()->sync([] {});
    MainQueue::drain();
    builds.runAll();
    EXPECT_EQ(delegate.count("prediction"), 1u);
    EXPECT_EQ(session->avgDeltaE(), 0);
    EXPECT_EQ(session->targetLab().size(), 256u);
    EXPECT_EQ(session->predictedLab().size(), 51u);
    // Sparse step 50 stands for output step 255, so both lists must end in the same colour.
    EXPECT_EQ(session->predictedLab()[50], session->targetLab()[255]);
}

// Tries one curve, five curves, and a pair whose second curve is one step short. Each must leave
// the mode, the pending curves and the computing flag untouched.
TEST_F(PredictionTest, ManualBlendIgnoresBadRequests) {
    for (const auto& curves :
         {blendCurves({100}), blendCurves({20, 20, 20, 20, 20}),
          std::vector<std::vector<double>>{std::vector<double>(256, 50), std::vector<double>(255, 50)}}) {
        session->applyManualBlend(curves);
        EXPECT_EQ(session->controlMode(), PredictorControlMode::target);
        EXPECT_FALSE(session->pendingBlendCurves());
        EXPECT_FALSE(session->isBlendComputing());
    }
    // A new session has no predictor, so even a well-formed pair is ignored.
    auto bare = HybridPredictorSession::create({builds.submit(), utility.submit()});
    bare->applyManualBlend(blendCurves({50, 50}));
    EXPECT_FALSE(bare->pendingBlendCurves());
    EXPECT_EQ(bare->controlMode(), PredictorControlMode::target);
}

// The first request starts at once; the second waits and is overwritten by the third. Two blends
// therefore run, each reporting its target and then its prediction.
TEST_F(PredictionTest, BurstsComputeTheFirstAndTheLast) {
    const auto a = blendCurves({100, 0, 0, 0});
    const auto b = blendCurves({0, 100, 0, 0});
    const auto c = blendCurves({0, 0, 100, 0});
    session->applyManualBlend(a);
    session->applyManualBlend(b);
    session->applyManualBlend(c);
    EXPECT_TRUE(session->isBlendComputing());
    EXPECT_EQ(session->pendingBlendCurves(), c);
    settle();
    EXPECT_FALSE(session->isBlendComputing());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"target", "prediction", "target", "prediction"}));
    ASSERT_EQ(delegate.targetsAtPrediction.size(), 2u);
    const auto& predictor = *session->predictor();
    auto colours = [&](const std::vector<std::vector<double>>& curves) {
        // False because a four-component profile is always predicted through the cube.
        return runManualBlend(curves, session->loadedProfile().get(), false, predictor).colours;
    };
    EXPECT_EQ(delegate.targetsAtPrediction[0], colours(a));
    EXPECT_EQ(delegate.targetsAtPrediction[1], colours(c));
    // Proves that the skipped request would have given other colours, so the match with the last
    // one means something.
    EXPECT_NE(delegate.targetsAtPrediction[1], colours(b));
}

// Withdrawing the waiting curves while the first blend computes leaves its completion handler with
// nothing to start, so one pair of events is all that appears.
TEST_F(PredictionTest, APendingBlendTheWindowDropsIsNeverComputed) {
    session->applyManualBlend(blendCurves({100, 0, 0, 0}));
    session->applyManualBlend(blendCurves({0, 100, 0, 0}));
    session->setPendingBlendCurves(std::nullopt);
    settle();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"target", "prediction"}));
    EXPECT_FALSE(session->isBlendComputing());
}

// The blend still finishes, but its result is refused, so the new target stays and its event is
// the only one. The computing flag must drop all the same, or later blends would never start.
TEST_F(PredictionTest, ATargetOperationDiscardsABlendInFlight) {
    session->applyManualBlend(blendCurves({50, 50, 0, 0}));
    session->setTargetLab(flatTarget(256, 1, 1));
    settle();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"target"}));
    EXPECT_FALSE(session->isBlendComputing());
    EXPECT_EQ(session->targetLab(), flatTarget(256, 1, 1));
}

// Step 0 has only zeros and falls back to pure K. Step 2 holds 80 and 40, giving 80/120 = 2/3 for
// K. Step 9 lies past both curves and is treated like zeros.
TEST(ManualBlendWeights, ByTable) {
    const std::vector<std::vector<double>> curves = {{0, 50, 80}, {0, 50, 40}};
    EXPECT_EQ(manualBlendWeights(curves, 0), (BlendWeights{1, 0, 0, 0}));
    EXPECT_EQ(manualBlendWeights(curves, 1), (BlendWeights{0.5, 0.5, 0, 0}));
    EXPECT_NEAR(manualBlendWeights(curves, 2).K, 2.0 / 3, 1e-12);
    EXPECT_EQ(manualBlendWeights(curves, 9), (BlendWeights{1, 0, 0, 0}));
}

// Two components and a reference without mixed samples select the XYZ averaging. The expected
// colour is worked out by LittleCMS's transicc tool instead of the project's own conversions, so
// an error in those would show.
TEST_F(SessionTest, SingleInkPairsMixInXYZ) {
    session->loadProfile(document({"Cool", "Warm"}));
    session->buildPredictorFromEmbeddedLab();
    settle();
    ASSERT_FALSE(session->referenceHasMixedSamples());
    std::vector<std::vector<double>> curves(2, std::vector<double>(256, 50));
    session->applyManualBlend(curves);
    settle();
    ASSERT_EQ(session->targetLab().size(), 256u);

    // Step 128 is an input of about 50.2. Both curves are at 50, so each ink weighs one half and
    // the expected XYZ is the plain mean of the two rows.
    const std::size_t step = 128;
    const double luminance = step / 255.0 * 100;
    const auto& cube = *session->predictor()->colorCube();
    const auto k = cube.predictLab(luminance, {1, 0, 0, 0}, 4).lab;
    const auto kc = cube.predictLab(luminance, {0, 1, 0, 0}, 4).lab;
    const auto xyz = palomir::testing::transiccRows(
        {"-i", "*Lab", "-o", "*XYZ", "-n"},
        cFormat("%.10f %.10f %.10f\n%.10f %.10f %.10f\n", k.L, k.a, k.b, kc.L, kc.a, kc.b));
    ASSERT_EQ(xyz.size(), 2u) << "transicc (liblcms2-utils) is needed";
    const auto lab = palomir::testing::transiccRows({"-i", "*XYZ", "-o", "*Lab", "-n"},
                                                    cFormat("%.10f %.10f %.10f\n", (xyz[0][0] + xyz[1][0]) / 2,
                                                            (xyz[0][1] + xyz[1][1]) / 2, (xyz[0][2] + xyz[1][2]) / 2));
    ASSERT_EQ(lab.size(), 1u);
    const auto& got = session->targetLab()[step].LAB;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], lab[0][i], 1e-3) << i;
}

// Covers a complete save, then the absent mode for high gamut, the fallback profile name, and each
// refusal with its exact message.
TEST_F(PredictionTest, MakeProfileV3ByTable) {
    auto v3 = session->makeProfileV3();
    ASSERT_TRUE(v3);
    EXPECT_EQ(v3->version, 3);
    EXPECT_EQ(v3->profileName, "Synthetic");
    EXPECT_EQ(v3->page2Mode, "Low Gamut V3");
    EXPECT_EQ(v3->inkComponents.size(), 4u);
    EXPECT_EQ(v3->samples.size(), session->referenceFile()->samples.size());
    EXPECT_EQ(v3->samples[3].L, session->referenceFile()->samples[3].lab.L);

    session->setPage2Mode(Page2Mode::highGamut);
    EXPECT_FALSE(session->makeProfileV3()->page2Mode);

    session->loadProfile(syntheticDocument(linearizedPrinter(), std::nullopt));
    EXPECT_EQ(session->makeProfileV3()->profileName, "HybridProfile");

    struct Case {
        std::function<void(HybridPredictorSession&)> setUp;
        std::string message;
    };
    auto brokenThird = document({"Cool", "Neutral", "Warm"});
    // Emptying the last component's curves makes index 2 fail. Its case also loads measurements,
    // because the missing reference is checked first and would hide this message.
    brokenThird.PLMInkComponents["Warm"].quad.clear();
    const Case cases[] = {
        {[](HybridPredictorSession&) {}, "Load measurements first — nothing to save"},
        {[&](HybridPredictorSession& s) {
             s.loadPage1Measurements(linearizedPrinter().page(ChartLayouts::page1LUTV3()));
         },
         "Load a PLM profile with 2–4 ink components first"},
        {[&](HybridPredictorSession& s) {
             s.loadProfile(brokenThird);
             s.loadPage1Measurements(linearizedPrinter().page(ChartLayouts::page1LUTV3()));
         },
         "Component 2 has no curve data — cannot save V3 profile"},
    };
    for (const auto& c : cases) {
        auto fresh = HybridPredictorSession::create({builds.submit(), utility.submit()});
        RecordingSessionDelegate recorder;
        fresh->setDelegate(&recorder);
        c.setUp(*fresh);
        // Drops what the setup itself reported, so the list holds just the refusal.
        recorder.events.clear();
        EXPECT_FALSE(fresh->makeProfileV3());
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"fail: " + c.message}));
        // The recorder is destroyed before the session at the end of each round, so the session
        // must let go of it first.
        fresh->setDelegate(nullptr);
    }
    builds.runAll();
}

// Loads a stored profile whose four components have empty names and expects the positional
// defaults when it is saved again. The profile carries no page-2 mode, and none may be invented.
TEST_F(SessionTest, MakeProfileV3NamesUnnamedComponents) {
    HybridProfileV3 stored;
    stored.profileName = "Stored";
    stored.inkList = {"# K Curve"};
    // Fields run patch index, input, four weights and Lab: a K-only patch at input 0 with L* 95,
    // and one at input 100 with L* 20.
    stored.samples = {{0, 0, 1, 0, 0, 0, 95, 0, 0}, {1, 100, 1, 0, 0, 0, 20, 0, 0}};
    for (int c = 0; c < 4; ++c) stored.inkComponents.push_back({"", QuadCurveSet(1, std::vector<double>(256, 1.0))});
    session->loadProfileV3(stored);
    const auto v3 = session->makeProfileV3();
    ASSERT_TRUE(v3);
    std::vector<std::string> names;
    for (const auto& c : v3->inkComponents) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"K", "KC", "KM", "KY"}));
    EXPECT_FALSE(v3->page2Mode);
    builds.runAll();
}

// While the rebuild is pending, saving must succeed without queuing a cache store, since the
// installed predictor does not match the new reference. After the build the same call queues
// exactly one.
TEST_F(PredictionTest, OnlyAPredictorOfThisReferenceIsCached) {
    // A page-2 rebuild is under way: the installed predictor belongs to page 1 alone.
    session->loadPage2Measurements(synthetic::SyntheticPrinter().page(ChartLayouts::lowGamutPage2LUTV3()));
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_FALSE(session->compiledPredictorForCurrentReference());
    EXPECT_TRUE(session->makeProfileV3());
    EXPECT_EQ(utility.size(), 0u);

    builds.runAll();
    const auto compiled = session->compiledPredictorForCurrentReference();
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->first, session->predictor());
    EXPECT_EQ(compiled->second.samples, session->referenceFile()->samples);
    ASSERT_TRUE(session->makeProfileV3());
    ASSERT_EQ(utility.size(), 1u);
    utility.run();

    const auto key = CompiledProfileCache::key(*session->referenceFile());
    const auto file = CompiledProfileCache::cacheFileURL(key);
    ASSERT_TRUE(file && fs::exists(*file));
    EXPECT_EQ(odKey(*file), hexKey(key));
    // This new cache instance looks in the same folder but never saw the store, so a hit has to
    // come from the file.
    CompiledProfileCache::Instance fresh{[&]() -> std::optional<fs::path> { return file->parent_path(); }};
    const auto restored = fresh.lookup(*session->referenceFile());
    ASSERT_TRUE(restored);
    // The restored predictor is judged by its answers, at both ends of the input range and between
    // them, for a pure and a four-way mix.
    for (double level : {0.0, 33.0, 71.0, 100.0})
        for (const auto& w : {BlendWeights{1, 0, 0, 0}, BlendWeights{0.5, 0.2, 0.2, 0.1}}) {
            const auto a = session->predictor()->predict(level, w).predictedLab;
            const auto b = restored->predict(level, w).predictedLab;
            EXPECT_NEAR(a.L, b.L, 1e-3);
            EXPECT_NEAR(a.a, b.a, 1e-3);
            EXPECT_NEAR(a.b, b.b, 1e-3);
        }
}

}  // namespace
}  // namespace palomir
