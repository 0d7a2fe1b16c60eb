/*
 * Drives a HybridPredictorSession through profile loads, page measurements, predictor builds and
 * target edits, then checks its state and the exact events its delegate received. Builds do not
 * run on their own: the session hands them to the fixture's `builds` queue, a test runs them in an
 * order it picks, and MainQueue::drain() delivers what they report. State that a load sets at once
 * can therefore be checked before the run, while the new predictor and "built" come after it.
 * Events pile up in the shared delegate, so a test clears them before a step whose events it
 * compares in full.
 */
#include "predictor/engine/hybrid_predictor_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/curves/vector_helpers.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/engine/hybrid_profile_v3_reference.h"
#include "predictor/engine/test_support/session_fixture.h"

namespace palomir {
namespace {

using namespace session_testing;
namespace fs = std::filesystem;

// A reference of two single-ink ramps (K and KC), small enough to build in a moment.
HybridReferenceFile twoRampReference(double shift = 0) {
    // `shift` moves only the a value of each sample, so references with different shifts have
    // different samples. Tests use that to tell which of two builds was installed.
    const auto ramps = synthetic::defaultRamps();
    HybridReferenceFile file;
    file.printerName = "Two ramps";
    std::int64_t patch = 0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < ramps[c].size(); ++i) {
            auto lab = ramps[c][i];
            lab.a += shift;
            // Inputs go up in steps of 5 within a ramp, so entry 4 of either ramp has input 20.
            // Patch numbers do not restart at the second ramp, which keeps them unique in the
            // file.
            file.samples.push_back({patch++, static_cast<double>(i) * 5,
                                    c == 0 ? BlendWeights{1, 0, 0, 0} : BlendWeights{0, 1, 0, 0}, lab});
        }
    return file;
}

// Wraps a reference as a stored V3 profile. All samples are copied whatever `components` is; that
// number only sets how many curve sets are added, and it must not exceed 4 because the names come
// from a four-entry table. Without `page2` the profile's page2Mode stays unset.
HybridProfileV3 v3Profile(const HybridReferenceFile& reference, std::size_t components,
                          std::optional<std::string> page2 = std::nullopt) {
    HybridProfileV3 profile;
    profile.profileName = "Stored V3";
    profile.inkList = {"# K Curve", "# C Curve"};
    for (const auto& s : reference.samples)
        profile.samples.push_back({s.patchIndex, s.inputValue, s.weights.K, s.weights.KC, s.weights.KM, s.weights.KY,
                                   s.lab.L, s.lab.a, s.lab.b});
    static const char* names[] = {"K", "KC", "KM", "KY"};
    // The curves are flat and differ per component: 100 for K, 200 for KC, up to 400 for KY. They
    // carry no Lab data, which EmbeddedLabBuilds depends on.
    for (std::size_t c = 0; c < components; ++c)
        profile.inkComponents.push_back({names[c], QuadCurveSet(2, std::vector<double>(256, 100.0 * (c + 1)))});
    profile.page2Mode = std::move(page2);
    return profile;
}

// Later tests lean on these defaults without setting them: page 1 is decoded as V3, interpolation
// happens in Lab, and the tone curve is linear.
TEST_F(SessionTest, StartsWithItsInitialValues) {
    EXPECT_EQ(session->delegate(), &delegate);
    EXPECT_FALSE(session->predictor());
    EXPECT_FALSE(session->loadedProfile());
    EXPECT_FALSE(session->referenceFile());
    EXPECT_FALSE(session->interpolatedReferenceFile());
    EXPECT_FALSE(session->referenceFileV2());
    EXPECT_FALSE(session->testChartEncoder());
    EXPECT_EQ(session->page1Mode(), Page1Mode::v3);
    EXPECT_EQ(session->page2Mode(), Page2Mode::lowGamutV3);
    EXPECT_TRUE(session->targetLab().empty());
    EXPECT_TRUE(session->predictedLab().empty());
    EXPECT_TRUE(session->blendWeights().empty());
    EXPECT_TRUE(session->quadCurve().empty());
    EXPECT_EQ(session->avgDeltaE(), 0);
    EXPECT_EQ(session->targetA(), 0);
    EXPECT_EQ(session->targetB(), 0);
    EXPECT_EQ(session->controlMode(), PredictorControlMode::target);
    EXPECT_FALSE(session->referenceHasMixedSamples());
    EXPECT_EQ(session->interpolationColorSpace(), HybridInterpolationColorSpace::lab);
    EXPECT_EQ(session->toneCurveMode(), HybridToneCurveMode::linear);
    // The manual curve starts as a straight 0 to 100 ramp of 256 values.
    EXPECT_EQ(session->manualCurve(), linspace(256, 0, 100));
    EXPECT_EQ(session->manualCurve().size(), 256u);
    EXPECT_TRUE(session->cachedManualCurvePoints().empty());
    // The L editor starts light and ends dark, while a and b start flat at zero, so the untouched
    // editor describes a neutral ramp.
    EXPECT_EQ(session->labCurveLControlPoints(), (std::vector<point>{{0, 100}, {100, 0}}));
    EXPECT_EQ(session->labCurveAControlPoints(), (std::vector<point>{{0, 0}, {100, 0}}));
    EXPECT_EQ(session->labCurveBControlPoints(), (std::vector<point>{{0, 0}, {100, 0}}));
    EXPECT_TRUE(session->labCurveBackground().empty());
    EXPECT_FALSE(session->activeLabEditorLCurve());
    EXPECT_TRUE(session->embeddedComponentLab().empty());
    EXPECT_TRUE(session->measuredComponentLab().empty());
    EXPECT_EQ(session->blendQueue()->label(), "com.Quillmoor.PalomirAtelier.manualBlend");
    EXPECT_FALSE(session->pendingBlendCurves());
    EXPECT_FALSE(session->isBlendComputing());
}

// Roles are filled by matching component names against keywords, not by position in the document.
// The expected order lists the names found in slots K, KC, KM and KY.
TEST_F(SessionTest, LoadProfileAssignsRolesByTable) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expectedOrder;  // empty: refused
        std::string failure;
    };
    // The third row shows that one component may fill two roles: "Z" matches nothing, so "Warm
    // Cyan" serves KC and, through "Warm", KY as well. A role that no name matches refuses the
    // profile, as do component counts outside 2 to 4.
    const Case cases[] = {
        {{"Warm", "Selenium", "Carbon", "Cool"}, {"Carbon", "Cool", "Selenium", "Warm"}, ""},
        {{"b", "Cyan Toner", "Red Toner", "Yellow"}, {"b", "Cyan Toner", "Red Toner", "Yellow"}, ""},
        {{"K", "Warm Cyan", "M", "Z"}, {"K", "Warm Cyan", "M", "Warm Cyan"}, ""},
        {{"Carbon", "Cool", "Selenium", "Plain"}, {}, "Missing KY component (no matching keywords found)"},
        {{"Plain", "Cool", "Selenium", "Warm"}, {}, "Missing K component (no matching keywords found)"},
        {{"K"}, {}, "Profile must have 2–4 components (KCMY toner sets, or DualQuad Cool/Warm/Neutral)"},
        {{"A", "B", "C", "D", "E"},
         {},
         "Profile must have 2–4 components (KCMY toner sets, or DualQuad Cool/Warm/Neutral)"},
    };
    for (const auto& c : cases) {
        // All rows share one session, so `before` is the profile accepted by an earlier row.
        // Comparing pointers after a refusal proves that the old profile stayed in place.
        const auto before = session->loadedProfile();
        delegate.events.clear();
        session->loadProfile(document(c.names));
        if (c.expectedOrder.empty()) {
            EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail: " + c.failure})) << c.names[0];
            EXPECT_EQ(session->loadedProfile(), before);
            continue;
        }
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"profile"}));
        const auto& profile = *session->loadedProfile();
        std::vector<std::string> order;
        for (const auto& comp : profile.inkComponents) order.push_back(comp->name);
        EXPECT_EQ(order, c.expectedOrder);
        // The profile's ink list is that of the component in the K slot, whichever place that
        // component had in the document.
        EXPECT_EQ(profile.inkList, profile.inkComponents[0]->inkList);
        // Ink types follow the slot, so slot 0 is gray and slot 2 magenta. In the third row slots
        // 1 and 3 share one name, and a dictionary keyed by name holds a single type for both.
        EXPECT_EQ(profile.inkTypeDict.at(c.expectedOrder[0]), KCMYInkType::gray);
        EXPECT_EQ(profile.inkTypeDict.at(c.expectedOrder[2]), KCMYInkType::magenta);
        EXPECT_EQ(session->testChartEncoder()->profileName, "Doc");
        EXPECT_EQ(session->embeddedComponentLab().size(), 4u);
        EXPECT_EQ(session->embeddedComponentLab()[0].size(), 21u);
    }
}

// A type dictionary supplied by the document is taken over unchanged, even though this one names a
// single ink out of four. A document without a profile name gets a fallback encoder name:
// "HybridTest" for this four-component set and "DualQuad" for the three-component one.
TEST_F(SessionTest, LoadProfileTypesNamesAndSmallSets) {
    auto doc = document({"Carbon", "Cool", "Selenium", "Warm"}, std::nullopt);
    doc.inkTypeDict = InkTypeDictionary{{"Carbon", KCMYInkType::notUsed}};
    session->loadProfile(doc);
    EXPECT_EQ(session->loadedProfile()->inkTypeDict, *doc.inkTypeDict);
    EXPECT_EQ(session->testChartEncoder()->profileName, "HybridTest");
    EXPECT_EQ(session->loadedProfile()->componentCount, 0);

    // Three components are kept as three, not padded to four, and are still sorted by role: Cool
    // comes first and Warm last although the document has them the other way round.
    session->loadProfile(document({"Warm", "Neutral", "Cool"}, std::nullopt));
    const auto& profile = *session->loadedProfile();
    ASSERT_EQ(profile.inkComponents.size(), 3u);
    EXPECT_EQ(profile.inkComponents[0]->name, "Cool");
    EXPECT_EQ(profile.inkComponents[2]->name, "Warm");
    EXPECT_EQ(session->testChartEncoder()->profileName, "DualQuad");
}

// A load must either succeed completely or change nothing. The encoder is the step that fails
// here, so the session may not replace its profile, encoder or embedded Lab lists before the
// encoder exists.
TEST_F(SessionTest, EncoderFailureLeavesTheSessionAsItWas) {
    session->loadProfile(document({"Carbon", "Cool", "Selenium", "Warm"}));
    const auto profile = session->loadedProfile();
    const auto encoderName = session->testChartEncoder()->profileName;
    const auto embedded = session->embeddedComponentLab();

    auto broken = document({"K", "C", "M", "Y"}, "Broken");
    // Removing the quad curves of one component makes the encoder fail although all four roles can
    // be matched.
    broken.PLMInkComponents["C"].quad.clear();
    // With K's Lab list emptied, the embedded lists of this document differ from those already
    // loaded, so taking them over too early would show in the last comparison.
    broken.PLMInkComponents["K"].lab.clear();
    delegate.events.clear();
    session->loadProfile(broken);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail: Failed to create V2 encoder from profile"}));
    EXPECT_EQ(session->loadedProfile(), profile);
    EXPECT_EQ(session->testChartEncoder()->profileName, encoderName);
    EXPECT_EQ(session->embeddedComponentLab(), embedded);
}

// The first load computes the predictor and writes it to the cache. A second session given the
// same profile then reports the same events but no progress, because it restores the stored
// predictor instead of computing one.
TEST_F(SessionTest, LoadProfileV3BuildsCachesThenRestores) {
    const auto reference = synthetic::preparedReference();
    const auto profile = v3Profile(reference, 4, "Low Gamut V3");
    session->loadProfileV3(profile);
    EXPECT_EQ(session->page2Mode(), Page2Mode::lowGamutV3);
    EXPECT_TRUE(session->referenceHasMixedSamples());
    // The page 2 mode and the mixed-sample flag are already set at this point, while the build is
    // merely queued.
    ASSERT_EQ(builds.size(), 1u);
    builds.run();
    MainQueue::drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"built", "target", "v3"}));
    ASSERT_FALSE(delegate.progress.empty());
    for (double p : delegate.progress) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 1);
    }
    EXPECT_EQ(session->targetLab().size(), 256u);
    // The key is derived from the reference made out of the profile, so the test can find the
    // cache file without asking the session for it.
    const auto key = CompiledProfileCache::key(makeReferenceFile(profile));
    const auto file = CompiledProfileCache::cacheFileURL(key);
    ASSERT_TRUE(file && fs::exists(*file));
    EXPECT_EQ(odKey(*file), hexKey(key));

    // This session has its own delegate and shares only the job queues and the cache with the
    // first one.
    auto second = HybridPredictorSession::create({builds.submit(), utility.submit()});
    RecordingSessionDelegate other;
    second->setDelegate(&other);
    second->loadProfileV3(profile);
    builds.run();
    MainQueue::drain();
    EXPECT_EQ(other.events, (std::vector<std::string>{"built", "target", "v3"}));
    EXPECT_TRUE(other.progress.empty());
    // `other` is declared after `second` and is therefore destroyed before it. Detaching it keeps
    // the session from holding a pointer to a delegate that is gone.
    second->setDelegate(nullptr);
}

// Unlike the four-component load above, which ended with a 256-entry target, loading this pair of
// single-ink ramps sends no "target" event and leaves the three entries set beforehand.
TEST_F(SessionTest, LoadProfileV3KeepsTheTargetOfSingleInkPairs) {
    session->setTargetLab(std::vector<simdCIELab>(3, simdCIELab(std::vector<double>{70, 1, 2})));
    delegate.events.clear();
    session->loadProfileV3(v3Profile(twoRampReference(), 2));
    // The profile names no page 2 mode, which moves the session from its initial lowGamutV3 to
    // highGamut.
    EXPECT_EQ(session->page2Mode(), Page2Mode::highGamut);
    EXPECT_EQ(session->loadedProfile()->inkComponents.size(), 2u);
    settle();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"built", "v3"}));
    EXPECT_EQ(session->targetLab().size(), 3u);
}

// Builds may finish in a different order from the one they were requested in. The request order
// decides, so an older build that ends late must not replace the newer predictor.
TEST_F(SessionTest, OnlyTheNewestBuildIsInstalled) {
    const auto first = twoRampReference(0);
    const auto second = twoRampReference(3);
    session->rebuildPredictor(first);
    session->rebuildPredictor(second);
    ASSERT_EQ(builds.size(), 2u);
    // The newer job, with shift 3, runs first and is installed. The older one then runs to its end
    // but may add neither a "built" event nor a progress value.
    builds.run(1);
    MainQueue::drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"built"}));
    const auto progressAfterSecond = delegate.progress.size();
    builds.run(0);
    MainQueue::drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"built"}));
    EXPECT_EQ(delegate.progress.size(), progressAfterSecond);
    ASSERT_TRUE(session->predictor());
    EXPECT_EQ(session->predictor()->referenceFile()->samples, second.samples);
}

// The same rule across two kinds of request: a page 1 load queued after a version 3 load makes the
// earlier one stale. The single "built" comes from the page, and "v3" is never sent, since it
// would announce a profile whose predictor was not installed.
TEST_F(SessionTest, AVersion3LoadOvertakenByAPageRebuildIsDropped) {
    session->loadProfileV3(v3Profile(twoRampReference(7), 2));
    session->loadPage1Measurements(page(synthetic::SyntheticPrinter(), ChartLayouts::page1LUTV3()));
    ASSERT_EQ(builds.size(), 2u);
    builds.run(1);
    MainQueue::drain();
    builds.run(0);
    MainQueue::drain();
    EXPECT_EQ(delegate.count("v3"), 0u);
    EXPECT_EQ(delegate.count("built"), 1u);
    // The predictor and the session must agree on the reference; installing the stale build would
    // pair the page's reference with a predictor made from shift 7.
    EXPECT_EQ(session->predictor()->referenceFile()->samples, session->referenceFile()->samples);
}

TEST_F(SessionTest, ReleasedSessionsRunOrReportNothing) {
    std::weak_ptr<HybridPredictorSession> weak = session;
    session->rebuildPredictor(twoRampReference());
    session->setDelegate(nullptr);
    session.reset();
    // The weak pointer expires while the job is still queued, so a waiting build does not keep its
    // session alive. Running that job afterwards posts nothing to the main queue.
    EXPECT_TRUE(weak.expired());
    builds.run();
    EXPECT_EQ(MainQueue::drain(), 0);

    // Released while the build runs: it finishes and nothing is reported.
    session = HybridPredictorSession::create({builds.submit(), utility.submit()});
    session->setDelegate(&delegate);
    weak = session;
    session->rebuildPredictor(twoRampReference());
    // Taking the job out of the queue lets it run on another thread while this one detaches the
    // delegate and drops its reference to the session.
    auto job = builds.take();
    std::thread worker(job);
    session->setDelegate(nullptr);
    session.reset();
    // The join must come before the drain: once the worker has ended, anything it posted is
    // already in the main queue and gets handled. Expiry is checked after both, when neither the
    // job nor a posted report should still hold the session.
    worker.join();
    MainQueue::drain();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_TRUE(delegate.progress.empty());
}

// Page 1 must have exactly 256 patches. A wrong count is refused before any reference is stored or
// build queued; a correct page is decoded, interpolated, smoothed and resampled at once, and only
// the predictor build is left to the queue.
TEST_F(SessionTest, Page1MeasurementsByTable) {
    const synthetic::SyntheticPrinter printer;
    auto measurements = page(printer, ChartLayouts::page1LUTV3());
    for (std::size_t n : {255u, 257u}) {
        auto wrong = measurements;
        // Cuts the page to 255 patches or adds one gray patch to make 257, so both sides of the
        // limit are tried.
        wrong.resize(n, CIELab(50, 0, 0));
        delegate.events.clear();
        session->loadPage1Measurements(wrong);
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail: Failed to decode Page 1 measurements (expected 256 "
                                                             "patches, got " +
                                                             std::to_string(n) + ")"}));
        EXPECT_FALSE(session->referenceFile());
        EXPECT_FALSE(session->referenceFileV2());
        EXPECT_EQ(builds.size(), 0u);
    }

    delegate.events.clear();
    session->loadPage1Measurements(measurements);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"measurements"}));
    EXPECT_EQ(builds.size(), 1u);
    // No profile has been loaded in this test, so the reference falls back to the name "Unknown".
    EXPECT_EQ(session->referenceFileV2()->profileName, "Unknown");
    // The expected values are computed here by the same chain of steps. The session keeps two
    // stages of it: the result of interpolation, and the final reference after smoothing and
    // resampling.
    const auto decoded = HybridReferenceDecoderV2::decodePage1V3(measurements);
    const auto legacy = HybridPredictorSession::makeLegacyReferenceFile("Unknown", decoded);
    const auto interpolated =
        HybridPredictor::interpolateReferenceSamples(*legacy, HybridInterpolationColorSpace::lab, 2);
    EXPECT_EQ(session->interpolatedReferenceFile()->samples, interpolated.samples);
    const auto prepared = HybridPredictor::resampleByLightness(
        HybridPredictionAlgorithms::smoothRampGroups(interpolated, 11), 64, HybridInterpolationColorSpace::lab);
    EXPECT_EQ(session->referenceFile()->samples, prepared.samples);

    // The pure-ink lists come from the unprepared page, sorted from light to dark.
    const auto& lists = session->measuredComponentLab();
    ASSERT_EQ(lists.size(), 4u);
    std::size_t pureK = 0;
    // The comparison adds 1 for each sample printed with K alone, which gives the length the first
    // list must have.
    for (const auto& s : legacy->samples) pureK += s.weights == BlendWeights{1, 0, 0, 0};
    EXPECT_EQ(lists[0].size(), pureK);
    for (const auto& list : lists)
        for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].LAB[0], list[i].LAB[0]);

    // The window's choice of colour space is where the next page is interpolated.
    session->setInterpolationColorSpace(HybridInterpolationColorSpace::xyz);
    session->loadPage1Measurements(measurements);
    const auto inXYZ = HybridPredictor::interpolateReferenceSamples(*legacy, HybridInterpolationColorSpace::xyz, 2);
    EXPECT_EQ(session->interpolatedReferenceFile()->samples, inXYZ.samples);
    // Makes the check above meaningful: if both colour spaces gave equal samples, it could not
    // show that the setting was used.
    EXPECT_NE(inXYZ.samples, interpolated.samples);
}

// What the window's editors leave in the session is what they read back when it reopens them.
TEST_F(SessionTest, EditorStateKeepsWhatTheWindowSets) {
    // The values for L, a and b all differ, so a setter that stored into the wrong curve would be
    // noticed.
    const std::vector<point> points{{0, 10}, {40, 55}, {100, 90}};
    session->setCachedManualCurvePoints(points);
    session->setLabCurveLControlPoints({{0, 95}, {100, 5}});
    session->setLabCurveAControlPoints({{0, 1}, {100, -1}});
    session->setLabCurveBControlPoints({{0, 4}, {50, 0}, {100, -2}});
    session->setLabCurveBackground({{95, 0, 2}, {10, 0, -1}});
    EXPECT_EQ(session->cachedManualCurvePoints(), points);
    EXPECT_EQ(session->labCurveLControlPoints(), (std::vector<point>{{0, 95}, {100, 5}}));
    EXPECT_EQ(session->labCurveAControlPoints(), (std::vector<point>{{0, 1}, {100, -1}}));
    EXPECT_EQ(session->labCurveBControlPoints(), (std::vector<point>{{0, 4}, {50, 0}, {100, -2}}));
    EXPECT_EQ(session->labCurveBackground(), (std::vector<CIELab>{{95, 0, 2}, {10, 0, -1}}));
}

// The loaded profile decides how page 1 is read. With two components the session expects the
// DualQuad blend chart, so the profile must be loaded before the measurements.
TEST_F(SessionTest, BlendChartOfASmallProfile) {
    session->loadProfile(document({"Cool", "Warm"}));
    auto chart = page(synthetic::SyntheticPrinter(), ChartLayouts::dualQuad2LUT());
    auto wrong = chart;
    wrong.pop_back();
    delegate.events.clear();
    session->loadPage1Measurements(wrong);
    EXPECT_EQ(
        delegate.events,
        (std::vector<std::string>{"fail: Failed to decode DualQuad blend chart (expected 256 patches, got 255)"}));
    delegate.events.clear();
    session->loadPage1Measurements(chart);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"measurements"}));
    // There are four lists whatever the number of components. The slots this profile does not fill
    // stay empty rather than being left out.
    ASSERT_EQ(session->measuredComponentLab().size(), 4u);
    EXPECT_FALSE(session->measuredComponentLab()[0].empty());
    EXPECT_TRUE(session->measuredComponentLab()[2].empty());
    EXPECT_TRUE(session->measuredComponentLab()[3].empty());
}

// The mode decides what a second page does: high gamut hands the decoded data back to the caller
// and leaves the session's reference alone, while low gamut V3 adds samples to the reference and
// queues a rebuild.
TEST_F(SessionTest, Page2ByMode) {
    const synthetic::SyntheticPrinter printer;
    const auto page2 = page(printer, ChartLayouts::lowGamutPage2LUTV3());
    EXPECT_FALSE(session->loadPage2Measurements(page2));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail: Load Page 1 measurements first"}));

    session->loadPage1Measurements(page(printer, ChartLayouts::page1LUTV3()));
    // Finishing the page 1 build first empties the queue and installs a predictor, which gives the
    // later comparisons and queue counts a known start.
    settle();
    const auto page1Reference = session->referenceFile();
    const auto predictor = session->predictor();

    session->setPage2Mode(Page2Mode::highGamut);
    auto high = session->loadPage2Measurements(page(printer, ChartLayouts::highGamutPage2LUT()));
    ASSERT_TRUE(high);
    EXPECT_EQ(high->first.size(), 256u);
    EXPECT_FALSE(high->second.empty());
    // Neither the reference nor the predictor changes and no build is queued, so a high-gamut page
    // has no effect on prediction here.
    EXPECT_EQ(session->referenceFile()->samples, page1Reference->samples);
    EXPECT_EQ(session->predictor(), predictor);
    EXPECT_EQ(builds.size(), 0u);

    session->setPage2Mode(Page2Mode::lowGamutV3);
    auto low = session->loadPage2Measurements(page2);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->first.size(), 256u);
    EXPECT_TRUE(low->second.empty());
    const auto once = session->referenceFile()->samples;
    EXPECT_GT(once.size(), page1Reference->samples.size());
    // Loading the same page again must replace its earlier samples, not add them a second time.
    // The samples end up equal, yet a build is queued for each load, hence two.
    session->loadPage2Measurements(page2);
    EXPECT_EQ(session->referenceFile()->samples, once);
    EXPECT_EQ(builds.size(), 2u);

    struct Case {
        Page2Mode mode;
        std::string message;
    };
    const Case cases[] = {
        {Page2Mode::highGamut, "Failed to decode Page 2 measurements"},
        {Page2Mode::lowGamut, "Failed to decode low-gamut Page 2 measurements"},
        {Page2Mode::lowGamutV2, "Failed to decode low-gamut Page 2 V2 measurements"},
        {Page2Mode::lowGamutV3, "Failed to decode low-gamut Page 2 V3 measurements"},
    };
    for (const auto& c : cases) {
        session->setPage2Mode(c.mode);
        delegate.events.clear();
        // Ten patches are too few in each of the four modes, and the message tells which decoder
        // refused them.
        EXPECT_FALSE(session->loadPage2Measurements(std::vector<CIELab>(10)));
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail: " + c.message}));
    }
}

// Building from embedded Lab needs measurements in each component of the profile. The first one
// without any stops the build and is named by its index, here 1 for "Warm".
TEST_F(SessionTest, EmbeddedLabBuilds) {
    auto doc = document({"Cool", "Warm"});
    doc.PLMInkComponents["Warm"].lab.clear();
    session->loadProfile(doc);
    delegate.events.clear();
    session->buildPredictorFromEmbeddedLab();
    EXPECT_EQ(
        delegate.events,
        (std::vector<std::string>{"fail: Component 1 has no embedded Lab data — cannot build from this V1 profile"}));

    // Two measurements are enough for a ramp: the first lands at input 0 and the last at input
    // 100, which the loop below looks for under the KC weights.
    doc.PLMInkComponents["Warm"].lab = {{95, 1, 2}, {20, 3, 4}};
    session->loadProfile(doc);
    session->loadPage1Measurements(page(synthetic::SyntheticPrinter(), ChartLayouts::dualQuad2LUT()));
    // The build replaces the interpolated reference but must keep the page 1 samples of the chart
    // loaded just before.
    const auto chart = session->referenceFileV2();
    delegate.events.clear();
    session->buildPredictorFromEmbeddedLab();
    // The build has not been run yet, so a successful request is silent at this point.
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_EQ(session->referenceFileV2()->page1Samples, chart->page1Samples);
    bool sawStart = false, sawEnd = false;
    for (const auto& s : session->interpolatedReferenceFile()->samples) {
        if (s.weights != BlendWeights{0, 1, 0, 0}) continue;
        if (s.inputValue == 0 && s.lab == CIELab(95, 1, 2)) sawStart = true;
        if (s.inputValue == 100 && s.lab == CIELab(20, 3, 4)) sawEnd = true;
    }
    EXPECT_TRUE(sawStart);
    EXPECT_TRUE(sawEnd);
    // Embedded data yields one ramp per ink and no blends, so the flag must be false even though a
    // blend chart was loaded before.
    EXPECT_FALSE(session->referenceHasMixedSamples());

    // A stored V3 profile has curves but no Lab lists in its components, so the very first one is
    // refused.
    session->loadProfileV3(v3Profile(twoRampReference(), 2));
    delegate.events.clear();
    session->buildPredictorFromEmbeddedLab();
    EXPECT_EQ(
        delegate.events,
        (std::vector<std::string>{"fail: Component 0 has no embedded Lab data — cannot build from this V1 profile"}));
}

// --- targets -----------------------------------------------------------------------------

TEST_F(SessionTest, TargetsWithoutAPredictorOnlySwitchMode) {
    // Without a predictor there is no printable range to work from. These operations still switch
    // the control mode, but they set no target, store no editor curve and send no event.
    const std::function<void()> operations[] = {
        [&] { session->updateTargetFromAB(); },
        [&] { session->resetTargetToKOnlyRamp(); },
        [&] { session->setTargetFromLabCurves({50}, {1}, {2}); },
    };
    for (const auto& op : operations) {
        // Set again for each operation, since the one before has already switched the mode to
        // target.
        session->setControlMode(PredictorControlMode::manualBlend);
        op();
        EXPECT_EQ(session->controlMode(), PredictorControlMode::target);
    }
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(session->activeLabEditorLCurve());
    // A target given directly needs no predictor, so it is stored and announced at once.
    session->setTargetLab({simdCIELab(std::vector<double>{50, 0, 0})});
    EXPECT_EQ(session->targetLab().size(), 1u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"target"}));
}

// Starts each test with a predictor built from the two ramps, and records the K-only lightness at
// input 0 (`paper`) and input 100 (`max`). Those two values bound the lightness that targets may
// ask for.
class TargetTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        session->rebuildPredictor(twoRampReference());
        settle();
        const auto& p = *session->predictor();
        paper = p.predict(0, {1, 0, 0, 0}).predictedLab.L;
        max = p.predict(100, {1, 0, 0, 0}).predictedLab.L;
    }
    std::vector<double> lightness() const {
        std::vector<double> l;
        for (const auto& e : session->targetLab()) l.push_back(e.LAB[0]);
        return l;
    }
    double paper = 0, max = 0;
};

// A tone mode yields 256 lightness values between paper and full ink, and the chosen a and b are
// written unchanged into each entry. A complete curve from the Lab editor takes precedence over
// the mode.
TEST_F(TargetTest, ToneModesByTable) {
    session->setTargetA(4);
    session->setTargetB(-3);
    session->updateTargetFromAB();
    auto l = lightness();
    ASSERT_EQ(l.size(), 256u);
    EXPECT_DOUBLE_EQ(l.front(), paper);
    EXPECT_DOUBLE_EQ(l.back(), max);
    for (const auto& e : session->targetLab()) {
        EXPECT_EQ(e.LAB[1], 4);
        EXPECT_EQ(e.LAB[2], -3);
    }
    const auto linear = l;

    session->setToneCurveMode(HybridToneCurveMode::manual);
    // A curve of 100 points is stretched to 256. Being a straight ramp, it must give the same
    // result as the linear mode, up to rounding.
    session->setManualCurve(linspace(100, 0, 100));
    session->updateTargetFromAB();
    l = lightness();
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR(l[i], linear[i], 1e-9);

    // Manual values are percentages of the way from paper to full ink, limited to 0 to 100. So -20
    // gives paper, 150 gives full ink, and 50 gives the midpoint: with paper at 95 and full ink at
    // 15 that would be 55.
    std::vector<double> manual(256, 50);
    manual[0] = -20;
    manual[1] = 100;
    manual[2] = 150;
    session->setManualCurve(manual);
    session->updateTargetFromAB();
    l = lightness();
    EXPECT_DOUBLE_EQ(l[0], paper);
    EXPECT_DOUBLE_EQ(l[1], max);
    EXPECT_DOUBLE_EQ(l[2], max);
    EXPECT_DOUBLE_EQ(l[3], paper + 0.5 * (max - paper));

    session->setToneCurveMode(HybridToneCurveMode::perceptual);
    session->updateTargetFromAB();
    EXPECT_EQ(lightness().size(), 256u);
    EXPECT_NEAR(lightness().front(), paper, 1e-9);

    session->setToneCurveMode(HybridToneCurveMode::linear);
    // An editor curve is used only when it has 256 values. With 255 it is ignored and the linear
    // result comes back.
    session->setActiveLabEditorLCurve(std::vector<double>(255, 40));
    session->updateTargetFromAB();
    EXPECT_EQ(lightness(), linear);
    // Editor values are lightness itself, not percentages. They are limited to the printable
    // range, so 200 becomes its light end, -5 its dark end, and 40 stays as it is.
    std::vector<double> editor(256, 40);
    editor[0] = 200;
    editor[1] = -5;
    session->setActiveLabEditorLCurve(editor);
    session->updateTargetFromAB();
    l = lightness();
    EXPECT_DOUBLE_EQ(l[0], std::max(paper, max));
    EXPECT_DOUBLE_EQ(l[1], std::min(paper, max));
    EXPECT_DOUBLE_EQ(l[2], 40);
}

TEST_F(TargetTest, KOnlyRampAndLabCurves) {
    delegate.events.clear();
    session->resetTargetToKOnlyRamp();
    ASSERT_EQ(session->targetLab().size(), 256u);
    EXPECT_EQ(session->predictedLab(), session->targetLab());
    // Entry i is predicted at input i / 255 * 100, so entry 128 stands for about 50.2 rather than
    // exactly 50.
    EXPECT_EQ(session->targetLab()[128].LAB,
              simdCIELab(session->predictor()->predict(128 / 255.0 * 100, {1, 0, 0, 0}).predictedLab).LAB);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"target"}));

    // Empty curves mean defaults: lightness falls from the light end of the range to the dark end,
    // and a and b are zero. The empty L curve is still stored as a value, which differs from
    // having no curve.
    session->setTargetFromLabCurves({}, {}, {});
    const double hi = std::max(paper, max), lo = std::min(paper, max);
    EXPECT_EQ(session->activeLabEditorLCurve(), std::vector<double>{});
    const auto& t = session->targetLab();
    ASSERT_EQ(t.size(), 256u);
    EXPECT_DOUBLE_EQ(t[0].LAB[0], hi);
    EXPECT_NEAR(t[255].LAB[0], lo, 1e-9);
    EXPECT_EQ(t[100].LAB[1], 0);
    EXPECT_EQ(t[100].LAB[2], 0);

    // Curves may be shorter than 256. Given values are used entry by entry, with 500 limited to
    // the light end and 50 kept, and past the end of a curve the default applies, so a is 7 in
    // entry 0 and 0 in entry 1.
    session->setTargetFromLabCurves({500, 50}, {7}, {});
    EXPECT_DOUBLE_EQ(session->targetLab()[0].LAB[0], hi);
    EXPECT_EQ(session->targetLab()[0].LAB[1], 7);
    EXPECT_EQ(session->targetLab()[1].LAB[0], 50);
    EXPECT_EQ(session->targetLab()[1].LAB[1], 0);

    // Whatever target came before, longer and with extra values per entry, the curves give
    // the same 256 entries of three values as on a fresh session.
    const auto fromCurves = session->targetLab();
    session->setTargetLab(std::vector<simdCIELab>(300, simdCIELab(std::vector<double>{20, 3, 4, 9})));
    session->setTargetFromLabCurves({500, 50}, {7}, {});
    EXPECT_EQ(session->targetLab(), fromCurves);

    // Without a colour cube every K-only entry is (50, 0, 0).
    const auto bare = twoRampReference(11.5);
    CompiledProfileCache::insertInMemory(std::make_shared<const HybridPredictor>(bare, nullptr, nullptr),
                                         CompiledProfileCache::key(makeReferenceFile(v3Profile(bare, 2))));
    // The load finds the predictor placed in the cache under this profile's key and installs it
    // instead of building one. The assertion on the colour cube confirms that this happened.
    session->loadProfileV3(v3Profile(bare, 2));
    settle();
    ASSERT_FALSE(session->predictor()->colorCube());
    session->resetTargetToKOnlyRamp();
    for (const auto& e : session->targetLab()) EXPECT_EQ(e.LAB, (std::vector<double>{50, 0, 0}));
    // The printable range is the new predictor's, not the one read before.
    session->setTargetFromLabCurves({}, {}, {});
    for (const auto& e : session->targetLab()) EXPECT_EQ(e.LAB, (std::vector<double>{50, 0, 0}));
}

// The curve keeps the starting lightness and passes near the middle of the range at its centre:
// for 95 to 15 that is 55. It accepts only 256 values; an input of 217 gives an empty result.
TEST(PerceptualLCurve, FollowsItsKnots) {
    const auto linear = linspace(256, 95, 15);
    const auto curve = perceptualLCurve(linear);
    ASSERT_EQ(curve.size(), 256u);
    EXPECT_NEAR(curve[0], 95, 1e-9);
    EXPECT_NEAR(curve[128], 55, 0.5);
    EXPECT_TRUE(perceptualLCurve(linspace(217, 95, 15)).empty());
}

}  // namespace
}  // namespace palomir
