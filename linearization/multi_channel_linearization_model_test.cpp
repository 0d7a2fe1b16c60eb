/*
 * Checks how a chart is cut into channels, how the channels' callbacks lead to linearized quads,
 * and how the result is saved as a profile with chart pages. Except in the last test, the models
 * build on manual queues, so the test decides when builds run and, by draining the main queue,
 * when their results are delivered. Alerts and save panels are fakes whose answers are queued
 * before the call that needs them. The saving tests install small writers of their own in the
 * shared registry.
 */
#include "linearization/multi_channel_linearization_model.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/quad/test_support/quad_channels_in_place.h"
#include "core/quad/test_support/quad_files.h"
#include "linearization/test_support/cgats_chart.h"
#include "linearization/test_support/linearization_fakes.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using testing::bentRamp;
using testing::identityQuad;
using testing::LogCapture;
using testing::RecordingMultiDelegate;
using Multi = MultiChannelLinearizationModel;
using Curves = std::vector<std::vector<double>>;

using testing::cgatsFile;

// The same ramp once per channel, one after another: 3 channels of 21 steps give 63 readings.
std::vector<CIELab> repeatedRamps(int channels, int steps) {
    std::vector<CIELab> readings;
    for (int c = 0; c < channels; ++c)
        for (const auto& lab : bentRamp(steps)) readings.push_back(lab);
    return readings;
}

MultiChannelProfileData profileOf(int components, std::optional<std::string> name = std::nullopt) {
    MultiChannelProfileData profile;
    profile.profileName = std::move(name);
    profile.inkList = std::vector<std::string>{"K"};
    profile.printerModelCode = "P800";
    // Components are added from last to first, so a test that later finds them in ascending order
    // shows that setProfile() sorted them.
    for (int i = components - 1; i >= 0; --i)
        profile.components.push_back({"Ink " + std::to_string(i), profile.inkList, identityQuad(1), std::nullopt});
    return profile;
}

class MultiChannelModelTest : public testing::LinearizationTest {
protected:
    // One queue for each channel model, in the order they were made. The queues of models made
    // earlier in the same test stay in the list and are run too.
    std::vector<std::shared_ptr<ManualWorkQueue>> queues;
    Multi::QueueFactory factory() {
        return [this] {
            // The queue is shared: the channel model submits its builds to it, and the fixture
            // runs them.
            queues.push_back(std::make_shared<ManualWorkQueue>());
            return queues.back();
        };
    }
    int runQueues() {
        int count = 0;
        for (auto& q : queues) count += q->runAll();
        return count;
    }
    // A build delivers its result through the main queue, and handling that result may queue
    // another build, so both are run in turn. Which of the two goes first does not matter, as the
    // loop ends only after a round in which neither had anything to do.
    void settle() {
        while (runQueues() + MainQueue::drain() > 0) {
        }
    }
};

TEST_F(MultiChannelModelTest, CutsTheReadingsIntoBlocks) {
    std::vector<CIELab> readings = repeatedRamps(3, 21);
    readings.emplace_back(5, 0, 0);  // the 64th reading is not used
    auto model = Multi::make(cgatsFile(readings), 3, factory());
    ASSERT_TRUE(model->linearizationModels);
    ASSERT_EQ(model->linearizationModels->size(), 3u);
    for (const auto& channel : *model->linearizationModels) EXPECT_EQ(channel->rawMeasurements->size(), 21u);
    // The spare reading is still here, because rawMeasurements holds the readings as they were
    // before the cut.
    EXPECT_EQ(model->rawMeasurements->size(), 64u);

    // Two readings cannot give three channels one each: 2 / 3 is 0 in whole numbers, so no channel
    // models are made, while the readings and their located samples stay.
    auto few = Multi::make(cgatsFile(bentRamp(2)), 3, factory());
    EXPECT_FALSE(few->linearizationModels);
    EXPECT_EQ(few->rawMeasurements->size(), 2u);
    EXPECT_EQ(few->rawLocatedSamples.size(), 2u);

    // Counts below 2 mean one channel, and that one takes all 64 readings, the spare one included.
    for (int count : {0, 1}) {
        auto single = Multi::make(cgatsFile(readings), count, factory());
        EXPECT_EQ(single->nChannels, 1);
        ASSERT_EQ(single->linearizationModels->size(), 1u);
        EXPECT_EQ((*single->linearizationModels)[0]->rawMeasurements->size(), 64u);
    }
}

// `channels` ramps of 21 device values, each ink darker than the one before, with each
// ramp's black read `extraBlacks` more times after its last step.
std::shared_ptr<MeasurementFile> rampsWithDevices(int channels, int extraBlacks) {
    std::vector<std::string> rows;
    for (int c = 0; c < channels; ++c) {
        const auto ramp = bentRamp(21);
        for (int k = 0; k < 21 + extraBlacks; ++k) {
            // Steps past 20 repeat the black: with three extra blacks k runs from 0 to 23, and the
            // last four rows are all step 20.
            const int step = std::min(k, 20);
            std::ostringstream row;
            // The device value falls from 255 to 0 in whole numbers, so step 1 is 255 - 12 = 243.
            // Channel c is darkened in proportion to the step, by 8 × c at the black, and carries
            // c as its a value to show which ramp a reading came from. The b value is 0 except for
            // 0.5 on the repeats, so a mean of b tells which readings went into it.
            row << rows.size() + 1 << '\t' << 255 - 255 * step / 20 << '\t'
                << ramp[size_t(step)].L - 8 * c * step / 20.0 << '\t' << c << '\t' << (k > 20 ? 0.5 : 0);
            rows.push_back(row.str());
        }
    }
    return testing::cgatsChart("SAMPLE_ID\tRGB_R\tLAB_L\tLAB_A\tLAB_B", rows);
}

TEST_F(MultiChannelModelTest, RepeatsAreAveragedWithinTheirChannel) {
    testing::InstalledAlertService alerts;
    // One channel: the four blacks are one step, as in the single-channel window.
    auto single = Multi::make(rampsWithDevices(1, 3), 1, factory());
    ASSERT_TRUE(single->linearizationModels);
    ASSERT_EQ(single->linearizationModels->size(), 1u);
    const auto& grey = *(*single->linearizationModels)[0]->rawMeasurements;
    // There are 24 samples but 21 device values. A single channel goes to the averaging even when
    // nothing repeats, and here the three extra blacks fold into the last step.
    ASSERT_EQ(grey.size(), 21u);
    EXPECT_NEAR(grey.back().b, 0.375, 1e-9);  // (0 + 3 × 0.5) / 4

    // Four channels, each black read twice: still cut into four, each black its own mean.
    auto four = Multi::make(rampsWithDevices(4, 1), 4, factory());
    ASSERT_TRUE(four->linearizationModels);
    ASSERT_EQ(four->linearizationModels->size(), 4u);
    // The a values at both ends prove that no ramp has taken a reading from its neighbour. Each
    // black was read once with b at 0 and once at 0.5, which gives a mean of 0.25.
    for (int c = 0; c < 4; ++c) {
        const auto& ramp = *(*four->linearizationModels)[size_t(c)]->rawMeasurements;
        ASSERT_EQ(ramp.size(), 21u) << c;
        EXPECT_EQ(ramp.front().a, c) << c;
        EXPECT_EQ(ramp.back().a, c) << c;
        EXPECT_NEAR(ramp.back().b, 0.25, 1e-9) << c;
    }
    // The 88 samples come down to 4 × 21 = 84 readings, without asking the user anything.
    EXPECT_EQ(four->rawMeasurements->size(), 84u);
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(MultiChannelModelTest, ReadingsThatAreNotTheProfilesRampsAskFirst) {
    // Four ramps with repeats for a profile of three components: the chart-mismatch alert, once.
    testing::InstalledAlertService alerts;
    // The answer is queued before make(), because the alert is run while the file is being loaded.
    alerts->enqueueButton("Cancel");
    // The file has 88 samples of 21 device values, which is not the 3 × 21 = 63 of a plain
    // three-ramp chart, and it cannot be averaged into three ramps either.
    auto cancelled = Multi::make(rampsWithDevices(4, 1), 3, factory());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const auto& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.messageText, "Measurement File May Be for a Different Screen");
    // Calling rfind() with position 0 compares only the beginning, so whatever the alert says
    // after this sentence is left open.
    EXPECT_EQ(alert.informativeText.rfind("This file looks like 4 channels \u00D7 21 steps, but this screen expects a "
                                          "multi-channel ink-separation chart of 3 ramps with the same device values, "
                                          "one for each component of the profile.",
                                          0),
              0u)
        << alert.informativeText;
    // A four-channel chart belongs here: no other window is offered.
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Load Anyway"}));
    // Cancelling keeps no readings at all, unlike a chart with too few of them, whose readings
    // stay.
    EXPECT_FALSE(cancelled->rawMeasurements);
    EXPECT_FALSE(cancelled->linearizationModels);

    // Loaded anyway, the readings are cut evenly as they come.
    alerts->enqueueButton("Load Anyway");
    auto anyway = Multi::make(rampsWithDevices(4, 1), 3, factory());
    EXPECT_EQ(alerts->alerts().size(), 2u);
    ASSERT_TRUE(anyway->linearizationModels);
    // The 88 readings are cut into three blocks of 29, with one left over.
    EXPECT_EQ(anyway->linearizationModels->size(), 3u);

    // A grey ramp with repeated blacks for two components offers the single-channel window.
    alerts->enqueueButton("Cancel");
    auto grey = Multi::make(rampsWithDevices(1, 3), 2, factory());
    ASSERT_EQ(alerts->alerts().size(), 3u);
    // The offer takes the place of the first button, which was "Cancel" for the four-channel chart
    // above.
    EXPECT_EQ(alerts->alerts()[2].buttons[0], "Open in Single-Channel Linearization");
    EXPECT_FALSE(grey->linearizationModels);
}

TEST_F(MultiChannelModelTest, ReadingOnlyCGATSAndTI3) {
    testing::InstalledAlertService alerts;
    auto cxf = std::make_shared<MeasurementFile>();
    // The sample is read from the source tree and handed over as lines, without a loader in
    // between.
    std::ifstream in(std::string(PALOMIR_SOURCE_DIR) + "/measurements/testdata/patches.cmxf");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    cxf->measurementData = lines;
    cxf->filename = "patches.cmxf";
    // A format it does not read is named, once.
    alerts->enqueueResponse(0);
    auto model = Multi::make(cxf, 2, factory());
    EXPECT_FALSE(model->linearizationModels);
    EXPECT_FALSE(model->rawMeasurements);
    // One alert and not two: a format that cannot be read ends the load before the ramps are cut,
    // so the chart-mismatch alert cannot follow.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Can't Use This Measurement File");
    EXPECT_EQ(alerts->alerts()[0].informativeText.rfind(
                  "This file is a CxF file, which the Multi-Channel Linearization screen can't read.", 0),
              0u);

    // Text in no known format also brings one alert, which takes the count to two, and leaves the
    // model without readings.
    auto unknown = std::make_shared<MeasurementFile>();
    unknown->measurementData = std::vector<std::string>{"nothing anyone reads", "1 2 3"};
    alerts->enqueueResponse(0);
    auto none = Multi::make(unknown, 2, factory());
    EXPECT_FALSE(none->rawMeasurements);
    EXPECT_EQ(alerts->alerts().size(), 2u);
}

TEST_F(MultiChannelModelTest, EqualQuadsStillReportTheirOwnChannels) {
    auto model = Multi::make(cgatsFile(repeatedRamps(2, 21)), 2, factory());
    RecordingMultiDelegate window;
    model->delegate = &window;
    auto profile = profileOf(2);
    // With the same readings and the same zero curves both channels end with equal quads, so only
    // the index can tell their reports apart.
    for (auto& component : profile.components) component.curveArray = Curves(1, std::vector<double>(256, 0.0));
    model->setProfile(profile);
    settle();
    EXPECT_EQ((*model->linearizationModels)[0]->outputQuadValues, (*model->linearizationModels)[1]->outputQuadValues);
    // Sorted because the order in which the channels finish is not part of what is checked.
    std::sort(window.linearized.begin(), window.linearized.end());
    EXPECT_EQ(window.linearized, (std::vector<int>{0, 1}));
    // Each channel's correction is counted and passed on to the window once, so two channels make
    // two of each.
    EXPECT_EQ(model->correctionCurveCompletionCount, 2);
    EXPECT_EQ(window.corrections.size(), 2u);
}

TEST_F(MultiChannelModelTest, CorrectionsHandledTogetherLinearizeEachChannelOnce) {
    auto model = Multi::make(cgatsFile(repeatedRamps(4, 21)), 4, factory());
    // The profile arrives before any queue has run, so the channels have their input quads by the
    // time the first correction is reported.
    model->setProfile(profileOf(4));
    // Running the four builds before draining makes their callbacks arrive together. Each callback
    // asks all four channels to linearize, which is 16 requests in all, and they must still come
    // to one quad build per channel.
    runQueues();         // four correction builds
    MainQueue::drain();  // their results, one turn
    settle();
    for (const auto& channel : *model->linearizationModels) {
        EXPECT_EQ(channel->buildCounters().correctionBuilds, 1);
        EXPECT_EQ(channel->buildCounters().quadBuilds, 1);
        EXPECT_TRUE(channel->outputQuadValues);
    }
    EXPECT_EQ(model->linearizationCompletionCount, 4);

    model->setSmoothing(5, 4.0);
    // The count goes back to 0 inside setSmoothing() itself; the new corrections are counted only
    // once the queues have run.
    EXPECT_EQ(model->correctionCurveCompletionCount, 0);
    settle();
    // Every correction callback asks every channel for its quad, but each channel builds
    // only from a correction it has not applied yet.
    for (const auto& channel : *model->linearizationModels) {
        EXPECT_EQ(channel->avgWindowSize, 5);
        EXPECT_EQ(channel->buildCounters().quadBuilds, 2);
    }
}

TEST_F(MultiChannelModelTest, ProfilesAndTheLinearizedProfile) {
    auto model = Multi::make(cgatsFile(repeatedRamps(3, 21)), 3, factory());
    const auto before = (*model->linearizationModels)[0]->inputQuadValues;
    // Four components for three channels: the count and the names follow the profile, but the
    // channels keep the quads they had.
    model->setProfile(profileOf(4, "Warm"));
    EXPECT_EQ((*model->linearizationModels)[0]->inputQuadValues, before);
    EXPECT_EQ(model->nChannels, 4);
    EXPECT_EQ(model->componentNames, (std::vector<std::string>{"Ink 0", "Ink 1", "Ink 2", "Ink 3"}));

    auto four = Multi::make(cgatsFile(repeatedRamps(4, 21)), 4, factory());
    // Now there are fewer components than channels. The fourth channel has no component to take a
    // name from and gets one made from its index, and the missing profile name becomes "Untitled".
    four->setProfile(profileOf(3));
    settle();
    const auto linearized = four->makeLinearizedProfile();
    ASSERT_TRUE(linearized);
    EXPECT_EQ(linearized->profileName, "Untitled-Linearized");
    ASSERT_EQ(linearized->components.size(), 4u);
    EXPECT_EQ(linearized->components[3].name, "Component 3");
    EXPECT_EQ(linearized->components[0].labArray->size(), 21u);
    EXPECT_EQ(linearized->printerModelCode, "P800");

    std::vector<CIELab> target;
    // The L of each entry is its own index, so the reduced list shows which indices were picked:
    // 13 comes from 12.75, and 26 from 25.5, a half rounded away from zero.
    for (int i = 0; i < 256; ++i) target.emplace_back(i, 0, 0);
    std::vector<double> indices;
    for (const auto& lab : Multi::reducedLab(target)) indices.push_back(lab.L);
    ASSERT_EQ(indices.size(), 21u);
    EXPECT_EQ((std::vector<double>(indices.begin(), indices.begin() + 5)), (std::vector<double>{0, 13, 26, 38, 51}));
    EXPECT_EQ(indices.back(), 255);
    // Twenty entries come back unchanged. Twenty-one is the first length that is sampled, with a
    // step of exactly 1.
    target.resize(20);
    EXPECT_EQ(Multi::reducedLab(target), target);
    target.resize(21);
    EXPECT_EQ(Multi::reducedLab(target).size(), 21u);
}

// Starts each test with a linearized two-channel model of the profile "Warm" and an encoder that
// writes nothing but the profile's name. A test adds the page writer it needs and queues its panel
// answers before it saves.
struct SavingFixture : MultiChannelModelTest {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    testing::TempDir folder;
    std::shared_ptr<Multi> model;

    void SetUp() override {
        MultiChannelModelTest::SetUp();
        model = Multi::make(cgatsFile(repeatedRamps(2, 21)), 2, factory());
        model->setProfile(profileOf(2, "Warm"));
        settle();
        updateLinearizationWriters([](LinearizationWriters& writers) {
            writers.encodePLMProfile = [](const MultiChannelProfileData& p) {
                // The name can be used unchecked, because makeLinearizedProfile() fills it even
                // when the profile has none.
                return "{ \"profileName\" : \"" + *p.profileName + "\" }";
            };
        });
    }
    using Curves = std::vector<std::vector<double>>;
    LinearizationChartPage page() {
        LinearizationChartPage page;
        page.file = quad_test::readQuad(std::string(PALOMIR_SOURCE_DIR) + "/core/quad/testdata/roundtrip.quad");
        // An EXPECT, since ASSERT macros cannot be used in a function that returns a value;
        // value_or() then lets the test go on to report its other failures.
        EXPECT_TRUE(page.file.outputQuadCurveArray);
        page.curves = page.file.outputQuadCurveArray.value_or(Curves{});
        return page;
    }
};

TEST_F(SavingFixture, SavesTheProfileAndItsPages) {
    updateLinearizationWriters([this](LinearizationWriters& writers) {
        // Both pages have the same content, so the names are what sets them apart.
        writers.chartPages = [this](const MultiChannelProfileData&, const std::string&) {
            return std::optional<LinearizationChartPages>(LinearizationChartPages{page(), page()});
        };
    });
    // The answers are queued in the order the panels open: the profile first, then page 1, then
    // page 2.
    panels->enqueueSaveResponse(folder / "Warm-Linearized.plm");
    // Each chart page then reaches the .quad save panel under its own name.
    panels->enqueueSaveResponse(folder / "Warm-Linearized-HybridV2-Page1.quad");
    panels->enqueueSaveResponse(folder / "Warm-Linearized-HybridV2-Page2.quad");
    model->saveLinearizedProfile(true, true);
    EXPECT_TRUE(panels->saveRequests().empty());  // the panel opens on a later turn
    MainQueue::drain();
    ASSERT_EQ(panels->saveRequests().size(), 3u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "Warm-Linearized");
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"plm"});
    EXPECT_EQ(readFile(folder / "Warm-Linearized.plm"), "{ \"profileName\" : \"Warm-Linearized\" }");
    // Request 0 is the profile's, so the request for each page sits at the index equal to its
    // number.
    for (int page = 1; page <= 2; ++page) {
        const std::string name = "Warm-Linearized-HybridV2-Page" + std::to_string(page);
        EXPECT_EQ(panels->saveRequests()[page].nameFieldStringValue, name);
        EXPECT_EQ(panels->saveRequests()[page].allowedExtensions, std::vector<std::string>{"quad"});
        EXPECT_EQ(readFile(folder / (name + ".quad")).rfind("## QuadToneRIP K,C,M,Y,LC,LM", 0), 0u);
    }
}

// A page of inks out of its header's order is written with every channel block the header
// names, each ink in its place.
TEST_F(SavingFixture, PagesHoldEachInkWhereTheirHeaderPutsIt) {
    std::vector<double> ramp(256), half(256);
    // The curves differ by a factor of two, ending at 51000 and 25500, so a curve written under
    // the wrong ink shows up.
    for (int i = 0; i < 256; ++i) ramp[i] = i * 200.0, half[i] = i * 100.0;
    // The first page has curves for two of the eight inks its header will name, out of sequence
    // with the gaps between them. The second has all four of its inks, in the reverse of the
    // header's order.
    const std::pair<std::vector<std::string>, Curves> pages[] = {
        {{"# K Curve", "# LK Curve"}, {ramp, half}},
        {{"# Y Curve", "# M Curve", "# C Curve", "# K Curve"}, {ramp, half, ramp, half}},
    };
    for (const auto& [markers, curves] : pages) {
        SCOPED_TRACE(markers.size());
        updateLinearizationWriters([&](LinearizationWriters& writers) {
            // Capturing the loop's variables by reference works because saveLinearizedProfile()
            // calls the writer directly, while they still exist.
            writers.chartPages = [&](const MultiChannelProfileData&, const std::string&) {
                LinearizationChartPage page;
                page.file.printerInfo = markers.size() == 2 ? "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK\n# Page"
                                                            : "## QuadToneRIP K,C,M,Y\n# Page";
                page.file.inkList = markers;
                page.curves = curves;
                return std::optional<LinearizationChartPages>(LinearizationChartPages{page, std::nullopt});
            };
        });
        const auto written = folder / ("page" + std::to_string(markers.size()) + ".quad");
        panels->enqueueSaveResponse(folder / "Warm-Linearized.plm");
        panels->enqueueSaveResponse(written);
        // The second page is neither supplied nor asked for, so two save answers are enough.
        model->saveLinearizedProfile(true, false);
        MainQueue::drain();
        const auto byInk = quad_test::expectChannelsInPlace(written);
        ASSERT_FALSE(byInk.empty());
        for (const auto& [ink, values] : byInk) {
            // An ink that the page lacks must be written as 256 zeros. Any other must have the
            // curve that stood at the same position as its marker.
            const auto at = std::find(markers.begin(), markers.end(), "# " + ink + " Curve");
            EXPECT_EQ(values, at == markers.end() ? std::vector<double>(256, 0.0)
                                                  : curves[static_cast<std::size_t>(at - markers.begin())])
                << ink;
        }
    }
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(SavingFixture, FailuresStopOnlyTheirOwnStep) {
    LogCapture log;
    // No chart encoder: logged, and the profile is still saved.
    updateLinearizationWriters([](LinearizationWriters& writers) {
        // A writer is registered here but gives no pages, as when an encoder cannot be built from
        // the profile.
        writers.chartPages = [](const MultiChannelProfileData&, const std::string&) {
            return std::optional<LinearizationChartPages>();
        };
    });
    panels->enqueueSaveResponse(folder / "p.plm");
    model->saveLinearizedProfile(true, false);
    MainQueue::drain();
    EXPECT_EQ(log.count("Failed to create HybridPredictorEncoderV2 \u2014 profile may not have exactly 4 components"),
              1u);
    EXPECT_TRUE(std::filesystem::exists(folder / "p.plm"));

    // A failed write offers no page and keeps what was there.
    updateLinearizationWriters([this](LinearizationWriters& writers) {
        writers.chartPages = [this](const MultiChannelProfileData&, const std::string&) {
            return std::optional<LinearizationChartPages>(LinearizationChartPages{page(), std::nullopt});
        };
    });
    // A directory that is not empty cannot be replaced by a file, so writing under this name
    // fails.
    std::filesystem::create_directories(folder / "taken.plm" / "x");
    panels->enqueueSaveResponse(folder / "taken.plm");
    alerts->enqueueResponse(0);
    model->saveLinearizedProfile(true, true);
    MainQueue::drain();
    EXPECT_EQ(panels->saveRequests().size(), 2u);  // the two .plm panels, no page
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save PLM profile");

    // A refused encoding: the log line and the alert, no panel.
    updateLinearizationWriters([](LinearizationWriters& writers) {
        writers.encodePLMProfile = [](const MultiChannelProfileData&) -> std::string {
            throw std::runtime_error("A number in the profile is not finite.");
        };
    });
    // The fake keeps the requests of the steps before, so an unchanged count is what shows that no
    // panel opened.
    const std::size_t requests = panels->saveRequests().size();
    alerts->enqueueResponse(0);
    model->saveLinearizedProfile();
    MainQueue::drain();
    EXPECT_EQ(log.count("Failed to encode PLM profile to JSON"), 1u);
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Could not save PLM profile");
    // The text of the exception reaches the user word for word as the reason.
    EXPECT_EQ(alerts->alerts()[1].informativeText, "A number in the profile is not finite.");
    EXPECT_EQ(panels->saveRequests().size(), requests);
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

TEST_F(MultiChannelModelTest, ChannelsOnTheirOwnQueues) {
    // Without a factory the channels build on real serial queues, so the test cannot decide when a
    // build ends and has to wait.
    auto model = Multi::make(cgatsFile(repeatedRamps(4, 21)), 4);
    RecordingMultiDelegate window;
    model->delegate = &window;
    model->setProfile(profileOf(4));
    // Both results must be there for each channel, and all four corrections must have been
    // counted, before the first round is over.
    auto finished = [&] {
        for (const auto& channel : *model->linearizationModels)
            if (!channel->outputQuadValues || !channel->correctionCurve) return false;
        return model->correctionCurveCompletionCount == 4;
    };
    // Results are delivered on the main queue, so the test drains it itself and sleeps only when
    // there was nothing to do. With nothing arriving, 200000 turns of 50 microseconds give up
    // after 10 seconds or more.
    for (int i = 0; i < 200000 && !finished(); ++i)
        if (MainQueue::drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    ASSERT_TRUE(finished());
    // New corrections are requested and the model is dropped at once. The test passes if results
    // that come in late do no harm, as the posted tasks hold the model only weakly.
    model->setSmoothing(6, 4.0);
    model.reset();
    MainQueue::drain();
    SUCCEED();
}

}  // namespace
}  // namespace palomir
