/*
 * Drives the four-ink toning window through its public actions and checks what comes out: models,
 * files, tooltips, strips, scene nodes and alerts. The fixture installs scripted alert, file panel
 * and workspace services, so a test queues its answers first and then calls the action that will
 * use them. Most tests begin by opening a fixture profile, which gives the window its ink model
 * and brings up the save panel for the encoded chart. Targets and predictions then go into that
 * model, and the tests read them back from it and from the widgets. Work that reports later is
 * awaited by pumping events until a condition holds, while component loads run inline or are held
 * in a queue for the test to release.
 */
#include "curves/ui/v3_curve_blending_view_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <sstream>

#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_channels_in_place.h"
#include "core/quad/test_support/quad_files.h"
#include "curves/test_support/argyll_wedges.h"
#include "curves/test_support/toning_profile.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_text.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "predictor/engine/kcmy_simd_lab.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {
namespace {

// Registered during static initialization, so the environment is in place before the tests run.
// GoogleTest takes ownership of the pointer, so nothing here deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using Window = v3CurveBlendingViewController;

std::size_t nodes(const std::shared_ptr<SceneNode>& group) { return group->childNodes().size(); }

// Member order matters. The services are declared before the window, so they are installed when
// its constructor runs and, as members are destroyed in reverse order, are still there when it is
// torn down.
class ToningWindowTest : public ::testing::Test {
protected:
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    testing::TempDir dir;
    std::unique_ptr<Window> window = std::make_unique<Window>();
    // Component loads caught by holdComponentLoads, in the order the profiles were opened. A test
    // runs them by hand, in whatever order it wants to prove.
    std::deque<std::function<void()>> heldLoads;

    // Component loads run at once unless a test holds them.
    void SetUp() override {
        // With the load run inside the queue call, a profile's components are already in its model
        // when openProfile returns, so tests can use the model without waiting.
        window->componentLoadQueue = [](std::function<void()> job) { job(); };
    }
    // Opens the fixture profile without the panel, declining the encoded chart's save.
    void open(std::shared_ptr<PLM_Profile> profile = testing::toningProfile("Warm Split")) {
        // Opening a four-component profile asks where to save its encoded chart, so the answer has
        // to be queued before openProfile. The nullopt stands for a cancelled panel. The request
        // is still recorded, which is why later counts of save requests start at one.
        panels->enqueueSaveResponse(std::nullopt);
        window->openProfile(std::move(profile));
        QCoreApplication::processEvents();
    }
    // Call this before open(): it replaces the inline queue from SetUp, and a load already run
    // cannot be held back. The jobs stay in heldLoads until the test calls them.
    void holdComponentLoads() {
        window->componentLoadQueue = [this](std::function<void()> job) { heldLoads.push_back(std::move(job)); };
    }
    void predict() {
        window->calculatePredictedValues();
        ASSERT_TRUE(testing::processEventsUntil([&] { return window->saveQuadButton->isVisibleTo(window.get()); }));
    }
};

// Goes through the real open panel with a profile written to disk, once with a name and once
// without. The nameless profile has to fall back to "Profile-Name" both in the proposed file name
// and in the encoder's header.
TEST_F(ToningWindowTest, OpeningAProfileOffersItsEncodedChart) {
    struct Case {
        std::optional<std::string> name;
        std::string proposed;
    };
    for (const Case& c : {Case{"Warm Split", "Warm Split-encoded"}, Case{std::nullopt, "Profile-Name-encoded"}}) {
        SCOPED_TRACE(c.proposed);
        const auto plm = dir / (c.proposed + ".plm");
        testing::writeToningProfile(plm, c.name);
        // The chosen path differs from the proposed name in both cases, so finding the chart there
        // shows that the panel's answer is used and not the suggestion.
        const auto chart = dir / (c.proposed == "Warm Split-encoded" ? "WarmSplit-encoded.quad" : "Named-encoded.quad");
        // One openProfile call runs both panels, first open and then save, so both answers are
        // queued ahead of it.
        panels->enqueueOpenResponse({plm});
        panels->enqueueSaveResponse(chart);
        window->openProfile();
        ASSERT_FALSE(panels->saveRequests().empty());
        EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, c.proposed);
        // The chart's write may finish after openProfile returns, so events are pumped until the
        // file exists.
        ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(chart); }));
        const auto profile = testing::toningProfile(c.name);
        // The expected chart comes from a second encoder, built from an identical fixture profile
        // and independent of the window, so the file is compared with the encoding itself.
        const auto encoder = InkPredictorEncoder::make(encodableProfile(*profile), c.name.value_or("Profile-Name"));
        ASSERT_TRUE(encoder);
        const auto lines = MeasurementText::lines(readFile(chart), false);
        // Stops the test when the file is shorter than the header, since the loop below indexes
        // lines by header position.
        ASSERT_GE(lines.size(), encoder->headerInfo.size());
        for (std::size_t i = 0; i < encoder->headerInfo.size(); ++i) EXPECT_EQ(lines[i], encoder->headerInfo[i]) << i;
        // Reading the file back through the quad reader checks that the chart can be loaded again,
        // with the same number of channels and values within 1 of the encoder's.
        const QuadDataFile reread = quad_test::loadedQuad(lines);
        ASSERT_TRUE(reread.inputQuadCurveArray);
        const auto& written = *reread.inputQuadCurveArray;
        ASSERT_EQ(written.size(), encoder->encodedQuad->size());
        for (std::size_t k = 0; k < written.size(); ++k)
            for (std::size_t i = 0; i < written[k].size(); ++i)
                ASSERT_NEAR(written[k][i], (*encoder->encodedQuad)[k][i], 1) << k << " " << i;
        ASSERT_TRUE(window->cmykInkModel);
    }
}

// QuadToneRIP reads a .quad's channel blocks by the inks its header line names, in that
// order: whatever ink list the profile has, the encoded chart carries exactly those blocks.
TEST_F(ToningWindowTest, EncodedChartsBlocksAreTheInksItsHeaderNames) {
    struct Case {
        const char* name;
        int channels;                                     // of each component, from K on
        std::optional<std::vector<std::string>> inks;     // the profile's ink list
        std::vector<std::pair<std::string, int>> placed;  // written block <- encoded channel
    };
    // In the last case the profile lists Y first, so encoded channel 0 is yellow and channel 3 is
    // black. The K block must therefore hold channel 3. A writer that copied channels by position
    // would put yellow's curve under K and fail here.
    const Case cases[] = {
        {"In Header Order", 8, std::nullopt, {{"# K Curve", 0}, {"# LLK Curve", 7}}},
        {"K And LK", 2, std::vector<std::string>{"# K Curve", "# LK Curve"}, {{"# K Curve", 0}, {"# LK Curve", 1}}},
        {"No Ink List", 1, std::nullopt, {{"# K Curve", 0}}},
        {"Y M C K",
         4,
         std::vector<std::string>{"# Y Curve", "# M Curve", "# C Curve", "# K Curve"},
         {{"# K Curve", 3}, {"# C Curve", 2}, {"# M Curve", 1}, {"# Y Curve", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = testing::toningProfile(std::string(c.name), 4, c.channels);
        // The ink list, the lists of the components and the printer model code must agree, so all
        // three are changed together and the code is derived from the new list.
        if (c.inks) {
            profile->inkList = c.inks;
            for (auto& component : profile->inkComponents) component->inkList = c.inks;
            profile->printerModelCode = PLM_Profile::printerModelCodeForInkList(profile->inkList);
        } else if (c.channels < 8) {
            // Without a list of its own, a case with fewer than 8 channels drops the fixture's ink
            // names and model code, leaving the channel count to go by. The 8-channel case keeps
            // what the fixture supplies.
            profile->inkList.reset();
            for (auto& component : profile->inkComponents) component->inkList.reset();
            profile->printerModelCode.reset();
        }
        // Spaces are dropped from the file name, so "K And LK" is saved as KAndLK-encoded.quad.
        std::string file;
        for (char ch : std::string(c.name))
            if (ch != ' ') file += ch;
        const auto chart = dir / (file + "-encoded.quad");
        panels->enqueueSaveResponse(chart);
        window->openProfile(profile);
        ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(chart); }));
        const auto encoder = InkPredictorEncoder::make(encodableProfile(*profile), std::string(c.name));
        ASSERT_TRUE(encoder && encoder->encodedQuad);

        const auto lines = MeasurementText::lines(readFile(chart), false);
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines[0].rfind("## QuadToneRIP ", 0), 0u) << lines[0];
        std::vector<std::string> headerMarkers;
        // The prefix "## QuadToneRIP " is 15 characters long, so the rest of the line is the
        // comma-separated ink list. Each entry is turned into the marker its block should carry:
        // "LK" becomes "# LK Curve".
        std::stringstream inks(lines[0].substr(15));
        for (std::string ink; std::getline(inks, ink, ',');) headerMarkers.push_back("# " + ink + " Curve");
        std::vector<std::string> blocks;
        std::size_t values = 0;
        std::map<std::string, std::vector<double>> written;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // The shortest real marker, "# K Curve", has 9 characters. Asking for more than 8
            // rejects a marker with no ink name, which would have exactly 8.
            if (line.rfind("# ", 0) == 0 && line.size() > 8 && line.substr(line.size() - 6) == " Curve") {
                blocks.push_back(line);
            } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                // Numbers are counted even before the first marker, so stray values ahead of the
                // blocks upset the total below although they belong to no curve.
                ++values;
                if (!blocks.empty()) written[blocks.back()].push_back(std::stod(line));
            }
        }
        // Comparing the vectors checks names, order and duplicates at once. The total then asks
        // for 256 values per named ink, so a four-ink header needs 1024.
        EXPECT_EQ(blocks, headerMarkers);
        EXPECT_EQ(values, 256 * headerMarkers.size());
        for (const auto& [block, channel] : c.placed) {
            // Indexing the map creates an empty curve for a missing block, so this size check
            // fails cleanly before the loop reads any value.
            ASSERT_EQ(written[block].size(), 256u) << block;
            for (std::size_t i = 0; i < 256; ++i)
                ASSERT_NEAR(written[block][i], (*encoder->encodedQuad)[std::size_t(channel)][i], 1) << block << i;
        }
        // Our reader takes each ink in its place, and Gutenprint each channel's curve.
        const auto byInk = quad_test::expectChannelsInPlace(chart);
        EXPECT_EQ(byInk.size(), headerMarkers.size());
    }
}

// The buttons stay enabled and explain themselves by tooltip. A three-component profile must not
// count as the one they wait for, and opening a four-component one clears all three tips, Save's
// included, before any blend is calculated.
TEST_F(ToningWindowTest, ButtonsThatWaitForAProfileSaySoInTheirTooltipsUntilOneIsOpen) {
    const std::vector<std::pair<QPushButton*, QString>> waiting{
        {window->button(QStringLiteral("Open Target Measurements\u2026")),
         QStringLiteral("Open a four-component profile first: the target is matched to its inks")},
        {window->button(QStringLiteral("Calculate")),
         QStringLiteral("Open a four-component profile to predict its blend")},
        {window->saveQuadButton,
         QStringLiteral("Open a four-component profile and calculate its blend to save a quad")},
    };
    window->openProfile(testing::toningProfile("Three", 3));
    for (const auto& [b, tip] : waiting) {
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(b->toolTip(), tip) << b->text().toStdString();
    }
    open();
    for (const auto& [b, tip] : waiting) EXPECT_TRUE(b->toolTip().isEmpty()) << b->text().toStdString();
}

// A three-component profile leaves the window without an ink model. The actions that depend on one
// are called directly here, and must return without opening a panel, showing the spinner or adding
// nodes.
TEST_F(ToningWindowTest, WithoutAFourComponentProfileNothingHappens) {
    window->openProfile(testing::toningProfile("Three", 3));
    EXPECT_FALSE(window->cmykInkModel);
    // The typed value is kept in targetA even though there is no model to apply it to.
    window->targetATextField->setText("12.5");
    window->targetATextFieldDidChange();
    EXPECT_EQ(window->targetA, 12.5);
    window->calculatePredictedValues();
    window->didPressSaveQuad();
    window->openTargetMeasurements();
    window->updateBaseComponentLab3DView();
    window->graphTargetPointsDidChange();
    window->graphPredictedPointsDidChange();
    EXPECT_TRUE(panels->openRequests().empty());
    EXPECT_TRUE(panels->saveRequests().empty());

    // Encoded measurements are read without a profile, for the encoded chart, and kept nowhere.
    if (testing::argyllReferenceProfileInstalled()) {
        panels->enqueueOpenResponse({testing::measureWithFakeread(dir.path(), "warm", testing::warmGreyWedge())});
        // The warm wedge is not accepted silently as an encoded chart: one alert naming the
        // 256-step chart appears. Even after Load Anyway, both the ink model and the linearization
        // model must stay null.
        alerts->enqueueButton("Load Anyway");
        window->openKCMYEncodedMeasurements();
        ASSERT_EQ(alerts->alerts().size(), 1u);
        EXPECT_NE(alerts->alerts()[0].informativeText.find("256-step encoded measurement chart"), std::string::npos);
        EXPECT_FALSE(window->cmykInkModel);
        EXPECT_FALSE(window->linModel);
    }
    // isVisibleTo asks whether the spinner would show if the window did, so the check does not
    // depend on the window being on screen.
    EXPECT_FALSE(window->isCalculatingSpinner->isVisibleTo(window.get()));
    for (const auto& group : {window->labNodes, window->targetNodes, window->predictedNodes})
        EXPECT_EQ(nodes(group), 0u);
}

// An a* of 100 lies beyond what the inks can print, so every step is expected to stop at its own
// maxA. One limit shared by the whole ramp would fail the comparison row by row.
TEST_F(ToningWindowTest, TypedTargetsAreHeldInsideEachStepsReach) {
    open();
    auto& model = *window->cmykInkModel;
    window->targetATextField->setText("100");
    window->targetATextFieldDidChange();
    const auto rows = model.componentsLab();
    ASSERT_EQ(rows.size(), 256u);
    const auto clamped = makeClampedTargetLab(rows, 100, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_DOUBLE_EQ(clamped[i].LAB[1], rows[i].maxA) << i;
    // The model holds the clamped ramp after spline resampling, not the clamped rows themselves.
    // The scene shows one node for each of the 256 entries, while the strip is reduced to 22
    // samples.
    EXPECT_EQ(model.targetLab(), splineResampleLabRamp(clamped));
    EXPECT_EQ(nodes(window->targetNodes), 256u);
    EXPECT_EQ(window->targetColorSampleView->colorSamples.size(), 22u);
}

TEST_F(ToningWindowTest, MeasuredAndImageTargets) {
    if (!testing::argyllReferenceProfileInstalled()) GTEST_SKIP() << "Argyll's reference profiles are missing";
    open();
    auto& model = *window->cmykInkModel;
    // Gives the field a known text, so the test can tell whether loading a measurement overwrites
    // it.
    window->targetATextField->setText("3");
    const auto wedge = testing::measureWithFakeread(dir.path(), "warm", testing::warmGreyWedge());
    panels->enqueueOpenResponse({wedge});
    window->openTargetMeasurements();
    // This target arrives when the linearization reports, which can be after
    // openTargetMeasurements has returned, so the test waits for the 256 entries.
    ASSERT_TRUE(testing::processEventsUntil([&] { return model.targetLab().size() == 256; }));
    EXPECT_EQ(window->targetATextField->text(), "3");  // the fields wait for a target already there
    EXPECT_GT(model.targetLab()[200].LAB[2], 0);       // warm

    // A model handed over already holding its target fills the fields with the middle entry.
    auto ready = std::make_shared<SingleChannelLinearizationModel>(SingleChannelLinearizationModel::Token{}, nullptr);
    // All 21 entries are the same colour, so resampling has no slope to follow. Using 2 for a* and
    // 6 for b* means that swapped text fields would be noticed.
    ready->targetSIMDLab =
        splineResampleLabRamp(std::vector<simdCIELab>(21, simdCIELab(std::vector<double>{50, 2, 6})));
    // The replacement factory ignores the file and the delegate and returns the finished model.
    // Its target is there on return, so the checks below need no waiting.
    window->linearizationFactory.fromFile = [&](auto, LinearizationDelegate*) { return ready; };
    panels->enqueueOpenResponse({wedge});
    window->openTargetMeasurements();
    const auto target = model.targetLab();
    ASSERT_EQ(target.size(), 256u);
    // Entry 128 is the middle of the 256. The tolerance allows for the field holding a number as
    // text.
    EXPECT_NEAR(window->targetATextField->text().toDouble(), target[128].LAB[1], 0.01);
    EXPECT_NEAR(window->targetBTextField->text().toDouble(), target[128].LAB[2], 0.01);

    // Image targets: a warm 64 × 64 picture gives a target once its linearization reports;
    // one of 8 opaque pixels gives no colours and changes nothing.
    QImage warm(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The picture runs from light to dark along the diagonal, with red above green above
            // blue. The first pixel is (250, 238, 215); at (63, 63) v is 250 - 189 = 61, giving
            // (61, 49, 26).
            const int v = 250 - (x + y) * 3 / 2;
            warm.setPixel(x, y, qRgb(v, std::max(0, v - 12), std::max(0, v - 35)));
        }
    const auto warmFile = dir / "warm.tif";
    ASSERT_TRUE(warm.save(QString::fromStdString(warmFile.string()), "TIFF"));
    // Emptying the target first means that the wait below can only be met by the one made from the
    // picture, not by the measured one left from before.
    model.setTargetLab({});
    window->colorMatchingImageDidChange(warmFile);
    ASSERT_TRUE(testing::processEventsUntil([&] { return model.targetLab().size() == 256; }));
    const auto imageModel = window->linModel;
    QImage sparse(64, 64, QImage::Format_ARGB32);
    sparse.fill(Qt::transparent);
    for (int x = 0; x < 8; ++x) sparse.setPixel(x, 0, qRgba(200, 180, 150, 255));
    const auto sparseFile = dir / "sparse.tif";
    ASSERT_TRUE(sparse.save(QString::fromStdString(sparseFile.string()), "TIFF"));
    window->colorMatchingImageDidChange(sparseFile);
    window->colorMatchingImageDidChange(dir / "missing.tif");
    // The same pointer shows that neither the nearly transparent picture nor the missing file
    // replaced the linearization model.
    EXPECT_EQ(window->linModel, imageModel);
}

// A good target is loaded first, and then each broken file is tried against it. Every refusal must
// give exactly one alert with that file's own sentence and leave all 256 target entries as they
// were.
TEST_F(ToningWindowTest, EveryBrokenTargetFileEndsInOneAlertAndTheTargetBeforeStays) {
    if (!testing::argyllReferenceProfileInstalled()) GTEST_SKIP() << "Argyll's reference profiles are missing";
    open();
    auto& model = *window->cmykInkModel;
    panels->enqueueOpenResponse({testing::measureWithFakeread(dir.path(), "warm", testing::warmGreyWedge())});
    window->openTargetMeasurements();
    ASSERT_TRUE(testing::processEventsUntil([&] { return model.targetLab().size() == 256; }));
    // A copy taken before the broken files, so later changes to the model cannot alter what it is
    // compared with.
    const auto target = model.targetLab();
    for (const auto& broken : testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        writeFileAtomically(dir / broken.name, broken.bytes);
        const size_t before = alerts->alerts().size();
        alerts->enqueueResponse(0);  // a second alert would be unscripted and fail the test
        panels->enqueueOpenResponse({dir / broken.name});
        window->openTargetMeasurements();
        // Delivers anything still waiting in the event loop, so a late second alert would be
        // caught before the count.
        QCoreApplication::processEvents();
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
        ASSERT_EQ(model.targetLab().size(), target.size());
        for (std::size_t i = 0; i < target.size(); ++i)
            ASSERT_EQ(model.targetLab()[i].LAB, target[i].LAB) << i;  // nothing of the broken file
    }
}

TEST_F(ToningWindowTest, TargetFromImageOpensTheImagePanelOnce) {
    window->button(QStringLiteral("Target from Image\u2026"))->click();
    window->button(QStringLiteral("Target from Image\u2026"))->click();
    // This local vector hides the fixture's file panel service of the same name for the rest of
    // the test.
    std::vector<ScreenWindow*> panels;
    // The registry is shared by the whole application, so its windows are filtered by screen type.
    // The second click must have reused the first panel, leaving one match.
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (dynamic_cast<ColorMatchingImageViewController*>(w->screen())) panels.push_back(w);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->windowTitle().toStdString(), "Target Image");
    EXPECT_TRUE(panels[0]->isVisible());
    auto* panel = static_cast<ColorMatchingImageViewController*>(panels[0]->screen());
    EXPECT_EQ(panel->delegate, window.get());
    window.reset();  // the panel outlives the window and forgets it
    EXPECT_EQ(panel->delegate, nullptr);
    // The panel's window is not destroyed along with the toning window, so the test deletes it
    // itself.
    delete panels[0];
}

// Follows one prediction from target to saved file, checking the 3-D groups on the way. The order
// matters: the sliders are tried only once the ramp, target and predicted groups all hold nodes.
TEST_F(ToningWindowTest, PredictionAndThe3DPoints) {
    open();
    window->targetATextField->setText("4");
    window->targetATextFieldDidChange();
    window->updateBaseComponentLab3DView();
    // One ramp for each of K, C, M and Y, with 256 points each, makes 1024 nodes.
    EXPECT_EQ(nodes(window->labNodes), 4u * 256);

    // No events run between this call and the next five checks, so they see the waiting state:
    // spinner on, graph and Save hidden, and the predicted box and points cleared.
    window->calculatePredictedValues();
    EXPECT_TRUE(window->isCalculatingSpinner->isVisibleTo(window.get()));
    EXPECT_FALSE(window->quadGraph->isVisibleTo(window.get()));
    EXPECT_FALSE(window->saveQuadButton->isVisibleTo(window.get()));
    EXPECT_FALSE(window->graphPredictedPointsCheckBox->isChecked());
    EXPECT_EQ(nodes(window->predictedNodes), 0u);
    // Save becoming visible is taken as the sign that the prediction has reported; the spinner,
    // graph, strip and points are checked after it.
    ASSERT_TRUE(testing::processEventsUntil([&] { return window->saveQuadButton->isVisibleTo(window.get()); }));
    EXPECT_FALSE(window->isCalculatingSpinner->isVisibleTo(window.get()));
    EXPECT_EQ(window->quadGraph->quadCurve, window->cmykInkModel->blendedQuad());
    EXPECT_EQ(window->quadGraph->quadCurve.size(), 8u);
    EXPECT_EQ(window->quadGraph->inkList, InkList().inkListfor8Ink);
    EXPECT_TRUE(window->graphPredictedPointsCheckBox->isChecked());
    EXPECT_EQ(nodes(window->predictedNodes), 256u);
    EXPECT_EQ(window->PredictedColorSampleView->colorSamples.size(), 22u);

    // C off and on rebuilds the ramps whose boxes are on.
    const auto kFirst = window->labNodes->childNodes().front();
    // Changing the box is enough to redraw, with no action called by hand. Three ramps leave 768
    // nodes, and a different first node after C returns shows that the group was rebuilt rather
    // than extended.
    window->graphCComponentLabCheckbox->setChecked(false);
    EXPECT_EQ(nodes(window->labNodes), 3u * 256);
    window->graphCComponentLabCheckbox->setChecked(true);
    EXPECT_EQ(nodes(window->labNodes), 4u * 256);
    EXPECT_NE(window->labNodes->childNodes().front(), kFirst);

    // The label rounds 1.26 to one decimal, but the nodes take the unrounded value times five:
    // 1.26 × 5 = 6.3. All three groups are scaled.
    window->pointSizeSlider->setDoubleValue(1.26);
    EXPECT_EQ(window->pointSizeLabelOutlet->text(), "1.3");
    for (const auto& group : {window->labNodes, window->targetNodes, window->predictedNodes})
        for (const auto& node : group->childNodes()) EXPECT_NEAR(node->scale().x, 6.3, 1e-12);
    // Opacity reaches the component ramps at the full 0.45 although the label reads 0.5, and the
    // target points stay opaque.
    window->opacitySlider->setDoubleValue(0.45);
    EXPECT_EQ(window->opacityOutlet->text(), "0.5");
    EXPECT_DOUBLE_EQ(window->labNodes->childNodes().back()->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(window->targetNodes->childNodes().back()->opacity(), 1);

    // Mid grey, L* 50 with a* and b* at zero, must land on the scene's origin. Graphing it
    // replaces the earlier 256 target nodes with one.
    const std::vector<simdCIELab> grey{simdCIELab(std::vector<double>{50, 0, 0})};
    window->graphTargetPoints(grey);
    ASSERT_EQ(nodes(window->targetNodes), 1u);
    const auto& at = window->targetNodes->childNodes()[0]->position();
    EXPECT_NEAR(std::abs(at.x) + std::abs(at.y) + std::abs(at.z), 0, 1e-12);
    // With the box off, graphing the same target clears the group and adds nothing.
    window->graphTargetPointCheckBox->setChecked(false);
    window->graphTargetPoints(grey);
    EXPECT_EQ(nodes(window->targetNodes), 0u);

    // Saving: the fitted names go into the header.
    const auto saved = dir / "toned.quad";
    panels->enqueueSaveResponse(saved);
    window->didPressSaveQuad();
    // The first request was the encoded chart declined in open(), so the quad's own is the second.
    ASSERT_EQ(panels->saveRequests().size(), 2u);
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "curve_name");
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(saved); }));
    EXPECT_EQ(MeasurementText::lines(readFile(saved), false).front(), "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
}

// Two edge cases on a freshly opened profile: switching the target box on while there is no target
// to draw, and preparing curves whose count matches no ink set.
TEST_F(ToningWindowTest, TheTargetBoxBeforeAnyTargetAndUnfittableCurves) {
    open();
    window->graphTargetPointCheckBox->setChecked(false);
    window->graphTargetPointCheckBox->setChecked(true);
    EXPECT_EQ(nodes(window->targetNodes), 0u);

    // Three curves fit none of the eight markers' ink sets: the problem alert, nothing saved.
    alerts->enqueueButton("OK");
    const QuadDataFile::Curves three(3, std::vector<double>(256, 1000));
    EXPECT_FALSE(window->prepareQuadData(three));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_NE(alerts->alerts()[0].informativeText.find("Nothing was saved."), std::string::npos);
    EXPECT_TRUE(window->quadData->inkList.empty());
    EXPECT_EQ(panels->saveRequests().size(), 1u);  // only the encoded chart's
}

// The profiles differ by a Lab shift of 10, so their ramps can be told apart. If a load wrote into
// the window's current model, the late first load would overwrite the second profile's components.
TEST_F(ToningWindowTest, ComponentLoadsGoIntoTheModelMadeForTheirProfile) {
    holdComponentLoads();
    open(testing::toningProfile("First", 4, 8, 0));
    const auto first = window->cmykInkModel;
    open(testing::toningProfile("Second", 4, 8, 10));
    const auto second = window->cmykInkModel;
    ASSERT_EQ(heldLoads.size(), 2u);
    heldLoads[1]();
    heldLoads[0]();  // the first profile's load, held until after the second
    // Rebuilds the named fixture profile and takes entry 10 of its first component, the same
    // position that is read from the models below.
    const auto expected = [](const char* name, double shift) {
        const auto profile = testing::toningProfile(name, 4, 8, shift);
        return simdCIELab((*profile->inkComponents[0]->labArray)[10]);
    };
    EXPECT_EQ(second->componentRamps()[0][10], expected("Second", 10));
    EXPECT_EQ(first->componentRamps()[0][10], expected("First", 0));
}

// The window is destroyed while a prediction is queued and a component load is still held. Both
// must finish in the model without touching the window.
TEST_F(ToningWindowTest, ClosingDuringAPredictionOrAComponentLoadReachesNothing) {
    holdComponentLoads();
    open();
    // This shared pointer keeps the model alive after the window is gone, so its results can still
    // be read at the end.
    auto model = window->cmykInkModel;
    // The prediction queue is held until the window is gone, so its report comes late.
    std::promise<void> release;
    // Occupies the prediction queue until the promise is set, so the prediction waits behind it.
    // share() turns the move-only future into one that can be copied along with the lambda.
    model->predictionQueue()->async([gate = release.get_future().share()] { gate.wait(); });
    window->calculatePredictedValues();
    window.reset();
    release.set_value();
    heldLoads.front()();
    // The empty synchronous job comes after the prediction in the queue, so when it returns the
    // prediction has run. The event rounds that follow deliver its report, which has no window
    // left to reach.
    model->predictionQueue()->sync([] {});
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(model->predictedLab().size(), 256u);
    EXPECT_FALSE(model->separatedComponentsLabArray().empty());
}

}  // namespace
}  // namespace palomir
