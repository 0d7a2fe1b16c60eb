/*
 * Checks the single-channel model from reading intake through the correction and quad builds to
 * the exported files. The fixture gives models a queue that runs jobs only when told, so a test
 * can change settings between a request, its build and the delivery of its result on the main
 * queue. settle() drives both queues until nothing is left; after that the model's results and the
 * delegate's events can be read. Log lines and build counters reveal work that was skipped, merged
 * or rejected. The export tests swap in recording file panels and alerts and compare the written
 * bytes, while the last test polls the model's default queue through drainUntil.
 */
#include "linearization/single_channel_linearization_model.h"

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/curves/vector_helpers.h"
#include "imaging/gray_ramp_icc_builder.h"
#include "imaging/photoshop_cube_lut.h"
#include "imaging/photoshop_curve.h"
#include "linearization/test_support/linearization_fakes.h"
#include "measurements/readers/plm_measurement_file.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using testing::bentRamp;
using testing::identityQuad;
using testing::LogCapture;
using testing::measurementFileOf;
using testing::RecordingDelegate;
using Model = SingleChannelLinearizationModel;

// The delegate pointer in a model is non-owning. As a fixture member the delegate outlives the
// models that tests create locally, so a report delivered late still reaches a live object.
class SingleChannelModelTest : public testing::LinearizationTest {
protected:
    // Shared by the models a test creates with it, so one settle() runs the waiting builds of them
    // all.
    std::shared_ptr<ManualWorkQueue> queue = std::make_shared<ManualWorkQueue>();
    RecordingDelegate delegate;

    // Runs the queue and the main queue until both are quiet.
    void settle() {
        // A build posts its result to the main queue, and a callback there may request another
        // build, so one pass over each queue is not enough. The loop ends only when a full pass
        // found both empty, which also makes the order in which the two calls are evaluated
        // irrelevant.
        while (queue->runAll() + MainQueue::drain() > 0) {
        }
    }
    // The returned model already has its first correction build waiting. Tests that do not call
    // settle() straight away either replace that build with their own request or leave it unrun.
    std::shared_ptr<Model> labModel(const std::vector<CIELab>& readings) {
        std::vector<std::vector<double>> values;
        for (const auto& lab : readings) values.push_back({lab.L, lab.a, lab.b});
        auto model = Model::makeWithLabValues(values, &delegate, queue);
        return model;
    }
};

TEST_F(SingleChannelModelTest, ARejectedFileLogsOnceAndCallsNobody) {
    LogCapture log;
    auto file = std::make_shared<MeasurementFile>();
    // The title and column lines are valid but no reading follows, so the reader has nothing to
    // deliver and the file is rejected.
    file->measurementData = std::vector<std::string>{"Palomir Measurement Data File", "Step\tLab_L\tLab_A\tLab_B"};
    auto model = Model::make(file, CorrectionCurveType::positve, &delegate, MeasurementDataUsage::Correction, queue);
    settle();
    EXPECT_EQ(log.count("processMeasurementDataFile: MeasurementDataFileProcessor returned nil"), 1u);
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(model->rawMeasurements);
    EXPECT_TRUE(model->measurementDataLoadingError);
}

TEST_F(SingleChannelModelTest, ASuccessfulReadReportsCorrectionThenQuadOnTheMainThread) {
    auto model = Model::make(measurementFileOf(bentRamp(21)), CorrectionCurveType::positve, &delegate,
                             MeasurementDataUsage::Correction, queue);
    // Setting the input quad after make() is early enough, because the manual queue has not run
    // anything yet.
    model->inputQuadValues = identityQuad(2);
    // The model does not request a quad by itself here. The quad event follows only because the
    // delegate answers the correction report with updateLinearization(), the way an owner is
    // expected to chain the two builds.
    delegate.onCorrection = [&] { model->updateLinearization(); };
    settle();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"correction", "quad"}));
    EXPECT_TRUE(delegate.allOnMainThread);
    // Reading a file leaves dmax at 0. It is computed from the last raw reading once
    // measurementsDidChange() is called, as the end of this test shows.
    EXPECT_EQ(model->dmax, 0);
    ASSERT_TRUE(model->correctionCurve && model->correctionCurve->correctionCurveArray);
    const auto& correction = *model->correctionCurve->correctionCurveArray;
    EXPECT_EQ(correction.size(), 256u);
    // The ends are compared exactly: a correction has to map 0 to 0 and 100 to 100 whatever the
    // ramp between them looks like.
    EXPECT_EQ(correction.front(), 0);
    EXPECT_EQ(correction.back(), 100);
    ASSERT_EQ(delegate.quads.size(), 1u);
    EXPECT_EQ(delegate.quads[0], *model->outputQuadValues);
    EXPECT_EQ(model->quadToSave, model->outputQuadValues);
    EXPECT_EQ(model->buildCounters().correctionBuilds, 1);

    model->measurementsDidChange();
    EXPECT_NEAR(model->dmax, Model::dmaxOf(model->rawMeasurements->back().L), 1e-12);
}

// Readings regrouped after the read replace the model's and rebuild the correction; an
// empty regrouping is taken as it is but changes nothing else.
TEST_F(SingleChannelModelTest, RegroupedReadingsReplaceTheModels) {
    auto model = Model::make(measurementFileOf(bentRamp(21)), CorrectionCurveType::positve, &delegate,
                             MeasurementDataUsage::Correction, queue);
    settle();
    delegate.events.clear();

    MeasurementDataFileProcessor empty;
    empty.originalMeasurements = std::vector<CIELab>{};
    // An empty list is stored in originalMeasurements, but the 21-entry x scale and the separated
    // Lab lists stay, and no build is requested. Clearing them too would leave the next build
    // without input.
    model->applyMeasurements(empty);
    settle();
    EXPECT_EQ(model->originalMeasurements, empty.originalMeasurements);
    EXPECT_EQ(model->cachedXScale->size(), 21u);
    EXPECT_EQ((*model->originalSeparatedLABArrays)[0].size(), 21u);
    EXPECT_TRUE(delegate.events.empty());

    MeasurementDataFileProcessor regrouped;
    regrouped.rawMeasurements = bentRamp(11);
    regrouped.originalMeasurements = bentRamp(11);
    model->applyMeasurements(regrouped);
    settle();
    EXPECT_EQ(model->rawMeasurements, regrouped.rawMeasurements);
    EXPECT_EQ(model->originalMeasurements, regrouped.originalMeasurements);
    // The x scale has to be regenerated along with the readings: 11 readings need 11 positions
    // from 0 to 100, and a build rejects a scale whose length does not match.
    EXPECT_EQ(*model->cachedXScale, linspace(11, 0, 100));
    ASSERT_TRUE(model->originalSeparatedLABArrays);
    EXPECT_EQ((*model->originalSeparatedLABArrays)[0].front(), bentRamp(11).front().L);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"correction"}));
    // One build for the file and one for the regrouped readings; the empty regrouping in between
    // added none.
    EXPECT_EQ(model->buildCounters().correctionBuilds, 2);
}

TEST_F(SingleChannelModelTest, InterleavedReadingsAreUndoneExceptForTheCalibrationTarget) {
    const auto ramp = bentRamp(40);
    std::vector<CIELab> interleaved(40);
    // Even steps fill the first half and odd steps the second: position 1 holds step 2, and
    // position 20 holds step 1. Lightness therefore falls through the first half, then jumps back
    // up, which is the pattern the intake has to recognise.
    for (int i = 0; i < 20; ++i) {
        interleaved[static_cast<std::size_t>(i)] = ramp[static_cast<std::size_t>(2 * i)];
        interleaved[static_cast<std::size_t>(20 + i)] = ramp[static_cast<std::size_t>(2 * i + 1)];
    }
    // Readings come back from the measurement file with three decimals, so the expected ramps are
    // rounded the same way to allow an exact comparison.
    const auto rounded = [](std::vector<CIELab> values) {
        for (auto& v : values)
            v = CIELab(std::round(v.L * 1000) / 1000, std::round(v.a * 1000) / 1000, std::round(v.b * 1000) / 1000);
        return values;
    };
    auto corrected = Model::make(measurementFileOf(interleaved), CorrectionCurveType::positve, nullptr,
                                 MeasurementDataUsage::Correction, queue);
    EXPECT_EQ(*corrected->originalMeasurements, rounded(ramp));
    EXPECT_EQ(*corrected->rawMeasurements, rounded(ramp));
    // The same readings under this usage keep their file order, because the order of a target's
    // patches carries meaning and must not be rearranged.
    auto target = Model::make(measurementFileOf(interleaved), CorrectionCurveType::positve, nullptr,
                              MeasurementDataUsage::VarnelDN86x3, queue);
    EXPECT_EQ(*target->originalMeasurements, rounded(interleaved));
}

TEST_F(SingleChannelModelTest, EditingTheReadings) {
    LogCapture log;
    auto model = labModel(bentRamp(21));
    std::vector<CIELab> list;
    for (int i = 0; i < 21; ++i) list.emplace_back(i, 0, 0);
    std::vector<double> order;
    for (const auto& lab : model->pivotedMeasurements(list)) order.push_back(lab.L);
    std::vector<double> expected;
    // With 21 readings the list is taken in three passes with a stride of 3: 0, 3, 6 up to 18,
    // then 1, 4 up to 19, then 2, 5 up to 20.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 7; ++k) expected.push_back(r + 3 * k);
    EXPECT_EQ(order, expected);
    // Five values do not fit the 21-reading layout, and the answer is an empty list rather than a
    // partly filled one.
    EXPECT_TRUE(model->pivotedMeasurements(std::vector<CIELab>(5)).empty());

    auto thirty = labModel(bentRamp(30));
    // No pivot is known for 30 readings, so the values come back in the order given and the
    // problem is only logged.
    EXPECT_EQ(thirty->pivotedMeasurements(list), list);
    EXPECT_EQ(log.count("Can't determine pivot value"), 1u);

    // The smoothing window depends on the number of readings: 10 for 30 here, and 7 for the
    // 21-reading ramp, as the log line checked in InvalidInputStopsInOrder shows.
    EXPECT_EQ(thirty->avgWindowSize, 10);
    EXPECT_EQ(thirty->desampleFactor, 5.0);
    EXPECT_EQ(thirty->correctionCurveType, CorrectionCurveType::positve);

    // Density is -log10 of the relative luminance. L* 50 gives ((50 + 16) / 116)^3 = 0.1842, hence
    // 0.7347.
    EXPECT_NEAR(Model::dmaxOf(50), 0.7347, 1e-4);
    // L* 5 lies on the linear part of the CIE lightness scale: 5 / 903.3 = 0.005535, hence 2.2569.
    // The cube formula used above would give about 2.23, so this value tells the two branches
    // apart.
    EXPECT_NEAR(Model::dmaxOf(5), 2.2569, 1e-4);

    model->rawMeasurements = std::vector<CIELab>{{50, 0, 0}, {90, 0, 0}, {70, 0, 0}};
    // The scale is replaced together with the readings so that the two lengths agree when sorting
    // requests a build.
    model->cachedXScale = linspace(3, 0, 100);
    model->sortMeasurements();
    EXPECT_EQ(model->rawMeasurements->front().L, 90);
    // Sorting runs from lightest to darkest, 90, 70, 50, and dmax is taken from the last entry, so
    // it belongs to L* 50.
    EXPECT_NEAR(model->dmax, Model::dmaxOf(50), 1e-12);
    model->revertMeasurements();
    EXPECT_EQ(model->rawMeasurements->size(), 21u);
    EXPECT_EQ(model->cachedXScale->size(), 21u);

    model->rawMeasurements = std::vector<CIELab>{};
    const double before = model->dmax;
    const std::size_t queued = queue->pending();
    // With no readings there is no last entry to take a density from. The call has to return
    // before touching dmax and before queueing a build.
    model->measurementsDidChange();
    EXPECT_EQ(model->dmax, before);
    EXPECT_EQ(queue->pending(), queued);
}

TEST_F(SingleChannelModelTest, SmoothedListsHave256EntriesEndingAt255Of256) {
    std::vector<CIELab> readings;
    // The a* and b* values lie on straight lines, which averaging and interpolation should leave
    // unchanged, so the expected result at a given position can be worked out by hand.
    for (int i = 0; i < 21; ++i) readings.emplace_back(95 - 4 * i, 2.0 * i, -1.0 * i);
    auto model = labModel(readings);
    // Overrides the window of 7 that the model chose for 21 readings.
    model->avgWindowSize = 3;
    for (double factor : {1.0, 2.9, 3.0}) {
        model->desampleFactor = factor;
        const auto lists = model->updateSmoothedValues();
        ASSERT_TRUE(lists);
        for (const auto& list : *lists) ASSERT_EQ(list.size(), 256u);
        // Entry j stands for position j / 256, not j / 255, so the last one stops just short of
        // the final reading: 40 * 255 / 256 = 39.84 instead of 40.
        const double aAtEnd = 40.0 * 255 / 256;
        if (factor < 3) {
            EXPECT_NEAR((*lists)[1].back(), aAtEnd, 1e-9) << factor;
            EXPECT_NEAR((*lists)[2][128], -20.0 * 128 / 256, 1e-9);
        } else {
            // From a factor of 3 on, desampling does alter the curve and the straight line is no
            // longer met at its end. A factor of 2.9 still gives the same values as 1.
            EXPECT_GT(std::fabs((*lists)[1].back() - aAtEnd), 1e-6);
        }
    }
}

TEST_F(SingleChannelModelTest, TargetsAndTheirFlags) {
    auto model = labModel(bentRamp(21));
    settle();
    ASSERT_TRUE(model->linearOutputLabL && model->slope && model->intercept);
    EXPECT_EQ(model->linearOutputLabL->size(), 256u);
    // With all three rendering flags off, the final target is the linear one itself.
    EXPECT_EQ(model->finalOutputLabL, model->linearOutputLabL);

    // Switches on exactly one flag per round, so each kind of target is built without the others.
    for (int flag = 0; flag < 3; ++flag) {
        model->usePerceptualRendering = flag == 0;
        model->useManualCurve = flag == 1;
        model->useSCTV = flag == 2;
        // Without this the build may keep the target of the previous round, and the newly set flag
        // would not be tested.
        model->linearTargetNeedsUpdate = true;
        model->setupCorrectionCurve();
        settle();
        ASSERT_TRUE(model->correctionCurve);
        const auto& c = *model->correctionCurve->correctionCurveArray;
        EXPECT_EQ(c.size(), 256u) << flag;
        EXPECT_EQ(c.front(), 0) << flag;
        EXPECT_EQ(c.back(), 100) << flag;
        for (double v : c) EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_TRUE(model->sctvCorrectionCurve);

    RecordingDelegate fresh;
    auto empty = Model::makeWithLabValues({}, &fresh, queue);
    settle();
    empty->updateTargetLab();
    EXPECT_TRUE(empty->targetCIELab.empty());
    EXPECT_TRUE(fresh.events.empty());
}

TEST_F(SingleChannelModelTest, InvalidInputStopsInOrder) {
    LogCapture log;
    auto model = labModel(bentRamp(21));
    // The model's first build is still waiting and is replaced by this request. No build with
    // valid settings ever runs, which is why the delegate can be expected to hear nothing at all.
    model->desampleFactor = 1e9;
    model->setupCorrectionCurve();
    settle();
    EXPECT_EQ(log.count("setupCorrectionCurve: invalid input; nothing to build"), 1u);
    model->desampleFactor = 1;
    // Five positions for 21 readings: the length mismatch is caught by the same check as the
    // excessive desample factor.
    model->cachedXScale = linspace(5, 0, 100);
    model->setupCorrectionCurve();
    settle();
    EXPECT_EQ(log.count("setupCorrectionCurve: invalid input; nothing to build"), 2u);
    EXPECT_TRUE(delegate.events.empty());
    // The begin line is written before the input is checked, so it also appears for a build that
    // is then rejected.
    EXPECT_NE(log.count("setupCorrectionCurve: begin (needsSmoothing=true, avgWindowSize=7, desampleFactor=1.0)"), 0u);
}

TEST_F(SingleChannelModelTest, QuadBuildWithoutAnInputQuadFallsBack) {
    LogCapture log;
    auto model = labModel(bentRamp(21));
    settle();
    delegate.events.clear();
    model->updateLinearization();
    settle();
    // The fallback is the input quad, which is missing too. The output therefore stays empty and
    // the delegate is not told of a quad.
    EXPECT_EQ(log.count("updateLinearization: createLinearizedQuad returned nil; falling back to input quad"), 1u);
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(model->outputQuadValues);
}

TEST_F(SingleChannelModelTest, ThePlaceholderBuildsFromMocLabAlone) {
    auto model = Model::makeStandIn(identityQuad(), CorrectionCurveType::positve, &delegate, queue);
    settle();
    EXPECT_TRUE(model->isStandIn);
    EXPECT_EQ(model->rawMeasurements->size(), 21u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"correction", "quad"}));
    EXPECT_EQ(model->outputQuadValues->size(), 1u);
}

TEST_F(SingleChannelModelTest, ManyRequestsMakeOneBuild) {
    auto model = labModel(bentRamp(21));
    LogCapture log;
    for (int i = 0; i < 200; ++i) {
        model->avgWindowSize = 3 + i % 9;
        model->needsSmoothing = true;
        model->setupCorrectionCurve();
    }
    settle();
    // The request made when the model was created counts as replaced as well; otherwise there
    // would be two builds.
    EXPECT_EQ(model->buildCounters().correctionBuilds, 1);
    EXPECT_EQ(delegate.count("correction"), 1);
    // The one build ran with the last settings.
    std::size_t begins = 0;
    for (const auto& line : log.lines()) begins += line.find("setupCorrectionCurve: begin") != std::string::npos;
    EXPECT_EQ(begins, 1u);
    // The last round has i = 199, and 199 % 9 = 1, which gives a window of 3 + 1 = 4.
    EXPECT_EQ(log.count("setupCorrectionCurve: begin (needsSmoothing=true, avgWindowSize=4, desampleFactor=5.0)"), 1u);

    // Requests of both kinds in turn: each waiting one is replaced by the next of its kind,
    // and the quad is built from the correction requested before it.
    model->inputQuadValues = identityQuad();
    model->setupCorrectionCurve();
    model->updateLinearization();
    model->needsSmoothing = true;
    model->avgWindowSize = 5;
    model->setupCorrectionCurve();
    model->updateLinearization();
    delegate.events.clear();
    settle();
    EXPECT_EQ(model->buildCounters().correctionBuilds, 2);
    EXPECT_EQ(model->buildCounters().quadBuilds, 1);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"correction", "quad"}));
    // The quad was requested before its correction had reported. Comparing it with one made from
    // the final curve shows that it did not use the correction the model held at the time of the
    // request.
    EXPECT_EQ(*model->outputQuadValues, *model->createLinearizedQuad(*model->correctionCurve->correctionCurveArray));
}

TEST_F(SingleChannelModelTest, AQuadAlreadyBuiltFromTheSameInputIsNotBuiltAgain) {
    auto model = labModel(bentRamp(21));
    model->inputQuadValues = identityQuad();
    model->updateLinearization();
    settle();
    ASSERT_EQ(model->buildCounters().quadBuilds, 1);
    const auto first = *model->outputQuadValues;
    delegate.events.clear();

    // The same correction and input quad again: reported again, built once.
    model->updateLinearization();
    settle();
    // A repeated request still reports, so an owner waiting for the callback gets one, but the
    // counter shows that the earlier result was reused.
    EXPECT_EQ(model->buildCounters().quadBuilds, 1);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"quad"}));
    EXPECT_EQ(*model->outputQuadValues, first);

    // A new input quad or a new correction is built.
    auto darker = identityQuad();
    for (auto& v : darker[0]) v *= 0.5;
    model->inputQuadValues = darker;
    model->updateLinearization();
    settle();
    EXPECT_EQ(model->buildCounters().quadBuilds, 2);
    EXPECT_EQ(*model->outputQuadValues, *model->createLinearizedQuad(*model->correctionCurve->correctionCurveArray));
    const auto correction = *model->correctionCurve->correctionCurveArray;
    // Switching the rendering flag is a way to obtain a different correction from unchanged
    // readings.
    model->usePerceptualRendering = !model->usePerceptualRendering;
    model->linearTargetNeedsUpdate = true;
    model->setupCorrectionCurve();
    model->updateLinearization();
    settle();
    // If the two corrections happened to be equal, the third quad build expected below would
    // rightly be skipped, so the difference has to be established first.
    ASSERT_NE(*model->correctionCurve->correctionCurveArray, correction);
    EXPECT_EQ(model->buildCounters().quadBuilds, 3);
    EXPECT_EQ(*model->outputQuadValues, *model->createLinearizedQuad(*model->correctionCurve->correctionCurveArray));
}

TEST_F(SingleChannelModelTest, StaleAndOrphanedResultsAreDropped) {
    auto model = labModel(bentRamp(21));
    settle();
    delegate.events.clear();
    model->needsSmoothing = true;
    model->setupCorrectionCurve();
    queue->runAll();  // built, result waiting on the main queue
    // The manual curve takes effect at once, without the queue, and counts as the newer request.
    // The built result still waiting on the main queue must not overwrite it, and the single
    // report counted below belongs to the manual curve.
    model->setManualCurve(linspace(256, 0, 100));
    const auto manual = model->correctionCurve->correctionCurveArray;
    MainQueue::drain();
    EXPECT_EQ(delegate.count("correction"), 1);
    EXPECT_EQ(model->correctionCurve->correctionCurveArray, manual);

    RecordingDelegate orphanDelegate;
    auto orphan = Model::makeWithLabValues({{95, 0, 0}, {50, 0, 0}, {10, 0, 0}}, &orphanDelegate, queue);
    queue->runAll();
    // The model goes away while its result is waiting. Delivery then has to find no model and
    // stop, even though the delegate itself is still alive.
    orphan.reset();
    MainQueue::drain();
    EXPECT_TRUE(orphanDelegate.events.empty());
}

TEST_F(SingleChannelModelTest, RefinementComposesThroughTheBase) {
    LogCapture log;
    auto model = labModel(bentRamp(21));
    settle();
    // Taken before a base exists, this is the plain correction of the readings and later serves as
    // the expected residual.
    const auto residualAlone = *model->correctionCurve->correctionCurveArray;
    const std::vector<double> base = linspace(256, 0, 100);
    std::vector<double> bentBase(256);
    // Bent so that a skipped composition shows: entry 128 is about 40.8, where a straight line
    // would have 50.2.
    for (std::size_t i = 0; i < 256; ++i) bentBase[i] = 100 * std::pow(i / 255.0, 1.3);
    model->baseCorrectionCurve = bentBase;
    model->baseCorrectionName = "P";
    model->iteration = 2;
    model->setupCorrectionCurve();
    settle();
    EXPECT_EQ(log.count("setupCorrectionCurve: composed residual through base correction (P, iteration 2)"), 1u);
    ASSERT_TRUE(model->residualCorrectionCurve);
    // The residual is kept uncomposed next to the combined curve. Storing the combined curve here
    // would apply the base twice in the next composition.
    EXPECT_EQ(*model->residualCorrectionCurve, residualAlone);
    EXPECT_EQ(*model->correctionCurve->correctionCurveArray, composeThroughBase(residualAlone, bentBase));

    model->baseCorrectionName.reset();
    // A manual curve goes through the base as well. The log line can be checked without settle()
    // because this path does not use the queue.
    model->setManualCurve(linspace(256, 0, 100));
    EXPECT_EQ(log.count("setupCorrectionCurve: composed residual through base correction (unnamed, iteration 2)"), 1u);
    EXPECT_EQ(*model->correctionCurve->correctionCurveArray,
              composeThroughBase(*model->residualCorrectionCurve, bentBase));
    model->updateTargetLab();
    EXPECT_EQ(model->targetCIELab.size(), 256u);
    EXPECT_EQ(model->targetSIMDLab->size(), 256u);
}

// --- exports ---------------------------------------------------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs one step past the last character so that a final line without a newline is collected
    // too. A text ending in a newline would yield an extra empty entry.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

TEST_F(SingleChannelModelTest, MeasurementTextReadsBackWhateverTheLocale) {
    std::vector<CIELab> readings;
    for (int i = 0; i < 256; ++i) readings.emplace_back(95.12345 - 0.3 * i, i == 0 ? -1.25 : 0.5, 0.0004 * i);
    // Copied into a string because later setlocale calls may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German uses a decimal comma, which would break both writing and reading if either followed
    // the locale. On a system without this locale both calls fail and the test runs under the
    // current one.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string text = Model::measurementText(readings);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 258u);
    EXPECT_EQ(lines[0], "Palomir Measurement Data File");
    EXPECT_EQ(lines[1], "Step\tLab_L\tLab_A\tLab_B");
    EXPECT_EQ(lines[2], "1\t95.123\t-1.250\t0.000");
    EXPECT_NE(text.back(), '\n');

    PLMMeasurementFile reader(lines, MeasurementDataUsage::Correction);
    reader.parse();
    // Restored only after parsing, so that the reader is exercised under the foreign locale too.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(reader.averagedMeasurements.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        // Three decimals allow an error of at most half a unit in the last place, 0.0005.
        EXPECT_NEAR(reader.averagedMeasurements[i].L, readings[i].L, 5e-4);
        EXPECT_NEAR(reader.averagedMeasurements[i].a, readings[i].a, 5e-4);
        EXPECT_NEAR(reader.averagedMeasurements[i].b, readings[i].b, 5e-4);
    }
}

TEST_F(SingleChannelModelTest, MeasurementTextExport) {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    testing::TempDir folder;
    auto fresh = Model::makeWithLabValues({}, nullptr, queue);
    fresh->exportMeasurementText("x");
    // Without readings the export ends before a panel opens, so the user is not asked for the name
    // of a file that cannot be written.
    EXPECT_TRUE(panels->saveRequests().empty());

    auto model = labModel(bentRamp(21));
    settle();
    panels->enqueueSaveResponse(folder / "ramp-PLM.txt");
    model->exportMeasurementText("ramp-PLM");
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"txt"});
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "ramp-PLM");
    EXPECT_TRUE(panels->saveRequests()[0].canCreateDirectories);
    // The file holds the smoothed readings, not the raw ones.
    EXPECT_EQ(readFile(folder / "ramp-PLM.txt"), Model::measurementText(*model->smoothedMeasurements));

    // A destination that cannot be replaced (here a folder of that name) shows the alert
    // and leaves what was there.
    std::filesystem::create_directories(folder / "taken.txt" / "inside");
    panels->enqueueSaveResponse(folder / "taken.txt");
    alerts->enqueueResponse(0);
    model->exportMeasurementText("taken");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save measurements file!");
    EXPECT_FALSE(alerts->alerts()[0].informativeText.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.txt" / "inside"));

    // A folder that cannot be written leaves the earlier file as it was.
    const auto locked = folder / "locked";
    std::filesystem::create_directory(locked);
    writeFileAtomically(locked / "old.txt", "earlier");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool writable = ::access(locked.c_str(), W_OK) == 0;  // root ignores the bits
    panels->enqueueSaveResponse(locked / "old.txt");
    if (!writable) alerts->enqueueResponse(0);
    model->exportMeasurementText("old");
    // Write access comes back before the skip and the assertions, either of which can leave the
    // test, so that the temporary folder can still be removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    if (writable) GTEST_SKIP() << "running with permission to write anywhere";
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Could not save measurements file!");
    EXPECT_EQ(alerts->alerts()[1].style, AlertStyle::warning);
    EXPECT_EQ(readFile(locked / "old.txt"), "earlier");
}

TEST_F(SingleChannelModelTest, CurveAndProfileFilesTakeTheCorrectionInTheirOrientation) {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    testing::TempDir folder;
    auto bytesOf = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };

    // A positive print's curve is turned over (1 - c(1 - v)); an identity would not show it.
    const std::vector<double> bent = {0, 2, 5, 10, 20, 35, 50, 65, 80, 92, 100};
    // Reversed and subtracted from 100: entry 1 is 100 - bent[9] = 100 - 92 = 8, and entry 5 is
    // 100 - bent[5] = 65.
    const std::vector<double> turned = {0, 8, 20, 35, 50, 65, 80, 90, 95, 98, 100};
    struct Case {
        CorrectionCurveType type;
        std::vector<double> written;
        bool isDN;
    };
    for (const Case& c :
         {Case{CorrectionCurveType::positve, turned, false}, Case{CorrectionCurveType::negative, bent, true}}) {
        auto model = labModel(bentRamp(21));
        model->correctionCurveType = c.type;
        // Put in place without settling. If the model's waiting build were run and delivered, it
        // would replace this 11-point curve.
        model->correctionCurve.emplace();
        model->correctionCurve->correctionCurveArray = bent;
        panels->enqueueSaveResponse(folder / "c.acv");
        model->exportCorrectionACV();
        EXPECT_EQ(readFile(folder / "c.acv"),
                  packACVWords(PhotoshopCurve_UInt16(acvType::correction, c.written, c.isDN).acvWords()))
            << c.isDN;
        // Every level: 33 rows cut across a printer's bends.
        panels->enqueueSaveResponse(folder / "c.cube");
        model->exportCorrectionCube();
        const PhotoshopCubeLUT cube(c.written, static_cast<int>(c.written.size()), std::nullopt);
        ASSERT_TRUE(cube.outputCube);
        EXPECT_EQ(readFile(folder / "c.cube"), *cube.outputCube) << c.isDN;
    }

    auto model = labModel(bentRamp(21));
    settle();
    panels->enqueueSaveResponse(folder / "Warm-K.icc");
    model->saveICC("Warm-K");
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "Warm-K");
    // The ramp darkest first; the tone curve is the correction turned over, on the 0...1
    // scale, for either type.
    const auto& correction = *model->correctionCurve->correctionCurveArray;
    std::vector<double> tone(correction.size());
    // The correction runs from 0 to 100, so the tone curve starts at 1 - 100 / 100 = 0 and ends at
    // 1 - 0 = 1.
    for (std::size_t k = 0; k < tone.size(); ++k) tone[k] = 1.0 - correction[correction.size() - 1 - k] / 100.0;
    const std::vector<CIELab> darkFirst(model->smoothedMeasurements->rbegin(), model->smoothedMeasurements->rend());
    EXPECT_EQ(readFile(folder / "Warm-K.icc"),
              bytesOf(GrayRampICCBuilder_TRC_LABPCS::build(darkFirst, "Warm-K-Lab PCS + TRC", 33, tone)));

    // An empty response acts as a cancelled panel. The request is still recorded, which is enough
    // to check the proposed name: the .ti3 ending is dropped before the suffix is added.
    panels->enqueueSaveResponse(std::nullopt);
    model->saveSoftProofICC(true, "print.ti3");
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "print-final-softproof.icc");

    const std::size_t requests = panels->saveRequests().size();
    // Fifteen smoothed readings are too few for a profile, so the alert has to appear in place of
    // the save panel.
    model->smoothedMeasurements->resize(15);
    alerts->enqueueResponse(0);
    model->saveSoftProofICC(false, "print.ti3");
    EXPECT_EQ(panels->saveRequests().size(), requests);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save profile!");
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

// Drains the main queue until `done`, letting the work queues run meanwhile.
bool drainUntil(const std::function<bool()>& done) {
    // Sleeps only when the main queue had nothing to run. The limit, about ten seconds of idle
    // waiting, turns a result that never arrives into a failed test instead of a hang.
    for (int i = 0; i < 200000 && !done(); ++i)
        if (MainQueue::drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return done();
}

TEST_F(SingleChannelModelTest, RealQueuesDeliverOnTheMainThread) {
    std::vector<std::vector<double>> values;
    for (const auto& lab : bentRamp(51)) values.push_back({lab.L, lab.a, lab.b});
    // No queue is passed, so the model uses its default one and builds overlap with the requests
    // made below.
    auto model = Model::makeWithLabValues(values, &delegate);
    model->inputQuadValues = identityQuad(3);
    delegate.onCorrection = [&] { model->updateLinearization(); };
    ASSERT_TRUE(drainUntil([&] { return delegate.count("quad") >= 1; }));
    for (int i = 0; i < 50; ++i) {
        model->avgWindowSize = 3 + i % 7;
        model->needsSmoothing = true;
        model->setupCorrectionCurve();
        if (i % 5 == 0) model->updateLinearization();
    }
    const int quads = delegate.count("quad");
    // One more quad report is not enough, since it may belong to an earlier correction. The wait
    // lasts until the stored quad matches the correction now in the model, which holds in the end
    // because each correction report requests another quad.
    ASSERT_TRUE(drainUntil([&] {
        return delegate.count("quad") > quads && model->buildCounters().correctionBuilds > 1 &&
               model->outputQuadValues &&
               *model->outputQuadValues == *model->createLinearizedQuad(*model->correctionCurve->correctionCurveArray);
    }));
    EXPECT_TRUE(delegate.allOnMainThread);
    // The last round has i = 49, and 49 % 7 = 0, so the window is 3. Results arriving from older
    // builds must not write their own window size back into the model.
    EXPECT_EQ(model->avgWindowSize, 3 + 49 % 7);
    model.reset();  // with builds possibly still running: nobody is called afterwards
    const auto events = delegate.events.size();
    MainQueue::drain();
    EXPECT_EQ(delegate.events.size(), events);
}

}  // namespace
}  // namespace palomir
