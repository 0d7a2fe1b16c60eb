/*
 * Builds the profiles and measurement files that the predictor window tests open, all in one
 * temporary folder and once per process. Version 1 profiles and chart pages are written straight
 * from a synthetic printer. The three- and four-component version 3 profiles come from real
 * sessions, with `settleSession` running their queued builds, while the two-component one is put
 * together by hand. A step that fails throws, so no test starts with an incomplete set.
 */
#include "predictor/ui/test_support/predictor_ui_fixtures.h"

#include <stdexcept>

#include <QCoreApplication>

#include "measurements/measurement_file.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/engine/test_support/session_fixture.h"
#include "predictor/engine/test_support/synthetic_chart.h"
#include "predictor/ui/chart_image.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/profile_files.h"

namespace palomir::predictor_ui_testing {

namespace {

using session_testing::ManualExecutor;

const std::vector<std::string> channelNames = {"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                                               "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};

// Components named as toners are: the session finds each one's role by its name.
std::shared_ptr<PLM_Profile> syntheticProfile(int components, const std::string& name) {
    // Indexed by component, so a profile may have at most four.
    static const char* const toners[] = {"Carbon", "Cool", "Selenium", "Warm"};
    auto profile = synthetic::SyntheticPrinter().profile(components, name);
    profile->inkList = channelNames;
    for (std::size_t c = 0; c < profile->inkComponents.size(); ++c) {
        profile->inkComponents[c]->inkList = channelNames;
        profile->inkComponents[c]->name = toners[c];
    }
    // The table would name the third component "Selenium"; a three-component profile gets Carbon,
    // Cool and Warm instead.
    if (components == 3) profile->inkComponents[2]->name = "Warm";
    return profile;
}

void writeV1(const std::filesystem::path& path, const PLM_Profile& profile) {
    auto text = encode(PLMInkProfileStruct::fromProfile(profile), JsonLayout::pretty);
    if (!text) throw std::runtime_error("fixture profile does not encode");
    writeFileAtomically(path, *text);
}

void writeV3(const std::filesystem::path& path, const HybridProfileV3& profile) {
    auto text = profile.encoded();
    if (!text) throw std::runtime_error("fixture V3 profile does not encode");
    writeFileAtomically(path, *text);
}

// Runs a session through page 1 (and page 2) to its built predictor.
struct BuiltSession {
    // Members are destroyed in reverse order, so the session goes before the executors it was
    // given.
    ManualExecutor builds, utility;
    std::shared_ptr<HybridPredictorSession> session =
        HybridPredictorSession::create({builds.submit(), utility.submit()});
    session_testing::RecordingSessionDelegate delegate;
    BuiltSession() { session->setDelegate(&delegate); }
    // The delegate is declared after the session and so is destroyed before it. Detaching it here
    // keeps the session from holding a pointer to a dead object.
    ~BuiltSession() { session->setDelegate(nullptr); }
    // Joins the recorded events for the exception text, to show how far a failed build got.
    std::string events() const {
        std::string all;
        for (const auto& e : delegate.events) all += e + "; ";
        return all;
    }

    void settle() { settleSession(builds); }
};

HybridProfileV3Sample v3Sample(std::int64_t index, double input, const BlendWeights& w, const CIELab& lab) {
    return {index, input, w.K, w.KC, w.KM, w.KY, lab.L, lab.a, lab.b};
}

PredictorUiFixtures makeFixtures() {
    // Static, so the folder outlives this call and the returned paths stay valid for the tests.
    static palomir::testing::TempDir dir;
    PredictorUiFixtures f;
    f.folder = dir.path();
    const synthetic::SyntheticPrinter printer;

    auto four = syntheticProfile(4, "Warm Four");
    auto two = syntheticProfile(2, "Warm Duo");
    auto three = syntheticProfile(3, "Warm Trio");
    f.fourComponentV1 = f.folder / "Warm Four.plm";
    f.twoComponentV1 = f.folder / "Warm Duo.plm";
    f.fourComponentV1WithoutLab = f.folder / "Bare Four.plm";
    writeV1(f.fourComponentV1, *four);
    writeV1(f.twoComponentV1, *two);
    auto bare = syntheticProfile(4, "Bare Four");
    // Same four components but without Lab values, for the case of a profile that carries curves
    // only.
    for (auto& component : bare->inkComponents) component->labArray.reset();
    writeV1(f.fourComponentV1WithoutLab, *bare);

    const auto page1 = printer.page(ChartLayouts::page1LUTV3());
    const auto page2 = printer.page(ChartLayouts::lowGamutPage2LUTV3());
    const auto blend = printer.page(ChartLayouts::dualQuad2LUT());
    f.fourComponentPage1 = f.folder / "Warm Four Page 1.txt";
    f.fourComponentPage2LowGamutV3 = f.folder / "Warm Four Page 2.txt";
    f.fourComponentPage2HighGamut = f.folder / "Warm Four Page 2 High Gamut.txt";
    f.twoComponentBlendChart = f.folder / "Warm Duo Blend Chart.txt";
    f.page1With255Patches = f.folder / "Short Page 1.txt";
    writeFileAtomically(f.fourComponentPage1, chartPageCGATS(page1));
    writeFileAtomically(f.fourComponentPage2LowGamutV3, chartPageCGATS(page2));
    writeFileAtomically(f.fourComponentPage2HighGamut, chartPageCGATS(printer.page(ChartLayouts::highGamutPage2LUT())));
    writeFileAtomically(f.twoComponentBlendChart, chartPageCGATS(blend));
    // Drops the last patch, which leaves 255 of the 256 that page 1 needs.
    writeFileAtomically(f.page1With255Patches, chartPageCGATS(std::vector<CIELab>(page1.begin(), page1.end() - 1)));

    {
        BuiltSession built;
        auto& session = *built.session;
        session.loadProfile(PLMInkProfileStruct::fromProfile(*four));
        session.loadPage1Measurements(page1);
        built.settle();
        // Page 2 is merged into the reference, which makes the first predictor out of date. The
        // second `settle()` builds the one that `compiledPredictorForCurrentReference()` is asked
        // for below.
        session.loadPage2Measurements(page2);
        built.settle();
        auto profile = session.makeProfileV3();
        auto compiled = session.compiledPredictorForCurrentReference();
        if (!profile || !compiled) throw std::runtime_error("fixture V3 profile was not built: " + built.events());
        f.fourComponentV3 = f.folder / "Warm Four V3.plm";
        // Same folder and stem as the profile, with the extension .plmx, which is how the window
        // names a sidecar when it saves one.
        f.fourComponentV3Sidecar = f.folder / "Warm Four V3.plmx";
        writeV3(f.fourComponentV3, *profile);
        if (!CompiledProfileCache::exportSidecar(*compiled->first, compiled->second, f.fourComponentV3Sidecar))
            throw std::runtime_error("fixture sidecar was not written");
    }
    {
        BuiltSession built;
        auto& session = *built.session;
        session.loadProfile(PLMInkProfileStruct::fromProfile(*three));
        session.loadPage1Measurements(printer.page(ChartLayouts::dualQuad3LUT()));
        built.settle();
        auto profile = session.makeProfileV3();
        if (!profile) throw std::runtime_error("fixture three-component V3 profile was not built: " + built.events());
        f.threeComponentV3 = f.folder / "Warm Trio V3.plm";
        writeV3(f.threeComponentV3, *profile);
    }
    {
        // Single-ink ramps only: no sample mixes two components.
        HybridProfileV3 profile;
        profile.profileName = "Warm Duo V3";
        profile.inkList = channelNames;
        // Runs on across both ramps, so no two samples share an index.
        std::int64_t index = 0;
        for (int c = 0; c < 2; ++c) {
            const auto& ramp = printer.ramps()[static_cast<std::size_t>(c)];
            // One weight per possible component: the first ramp gets 1, 0, 0, 0 and the second 0,
            // 1, 0, 0.
            std::vector<double> weights(4, 0.0);
            weights[static_cast<std::size_t>(c)] = 1;
            // The input rises by 5 with each step of the ramp: 0, 5, 10 and so on.
            for (std::size_t s = 0; s < ramp.size(); ++s)
                profile.samples.push_back(
                    v3Sample(index++, 5.0 * static_cast<double>(s), BlendWeights(weights), ramp[s]));
            profile.inkComponents.push_back({two->inkComponents[static_cast<std::size_t>(c)]->name,
                                             *two->inkComponents[static_cast<std::size_t>(c)]->curveArray});
        }
        f.twoComponentV3 = f.folder / "Warm Duo V3.plm";
        writeV3(f.twoComponentV3, profile);
    }
    return f;
}

}  // namespace

// Alternates between queued builds, the main queue and Qt events until two rounds in a row find no
// build and no posted work. A single quiet round is not enough, because Qt events handled at its
// end may queue something new. A build that posts its result sets the count back to 0, and two
// empty rounds then end the loop.
void settleSession(session_testing::ManualExecutor& builds) {
    for (int idle = 0; idle < 2;) {
        // Read before the build runs, since running it changes the queue.
        const bool ran = builds.size() > 0;
        builds.runNewestOnly();
        const int posted = MainQueue::drain();
        QCoreApplication::processEvents();
        idle = ran || posted > 0 ? 0 : idle + 1;
    }
}

const PredictorUiFixtures& predictorUiFixtures() {
    // A local static is initialized once, even with several threads. If `makeFixtures` throws, the
    // next call tries again.
    static const PredictorUiFixtures fixtures = makeFixtures();
    return fixtures;
}

// Writes a tab-separated CGATS table whose rows follow the seven fields named in the header. The
// set count comes from `patches`, so a shortened page is still a well-formed file.
std::string chartPageCGATS(const std::vector<CIELab>& patches) {
    std::string text =
        "CGATS.17\nORIGINATOR\t\"Palomir tests\"\nNUMBER_OF_FIELDS\t7\nBEGIN_DATA_FORMAT\n"
        "SAMPLE_LOC\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" +
        std::to_string(patches.size()) + "\nBEGIN_DATA\n";
    char row[160];
    for (std::size_t i = 0; i < patches.size(); ++i) {
        // Grey falls by one per patch, from 255 for the first to 0 for the 256th. A longer page
        // would go negative.
        const int grey = 255 - static_cast<int>(i);
        // Lab values are rounded to four decimals, so a page read back can differ slightly from
        // the patches passed in. `snprintf` cuts off a row that does not fit the buffer instead of
        // writing past it.
        std::snprintf(row, sizeof row, "%s\t%d\t%d\t%d\t%.4f\t%.4f\t%.4f\n",
                      chartPatchName(static_cast<int>(i)).c_str(), grey, grey, grey, patches[i].L, patches[i].a,
                      patches[i].b);
        text += row;
    }
    return text + "END_DATA\n";
}

std::shared_ptr<MeasurementFile> loadMeasurement(const std::filesystem::path& path) {
    return MeasurementFile::load(path);
}

}  // namespace palomir::predictor_ui_testing
