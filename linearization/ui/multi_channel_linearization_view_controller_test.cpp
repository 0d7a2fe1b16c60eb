/*
 * Drives the linearization window without a user: the tests feed it profile data and measurement
 * files, let the queued work finish, then read the widgets, the model and the saved files. The
 * fixture gives every channel the same manual work queue, so channel work queued there waits until
 * settle() runs it together with the main queue and the Qt events. Checks placed before settle()
 * therefore see the window while it is still computing. Alerts and file panels take their answers
 * from a script, so a test has to enqueue each answer before the call that raises the dialog.
 */
#include "linearization/ui/multi_channel_linearization_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/curves/vector_helpers.h"
#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_channels_in_place.h"
#include "core/quad/test_support/quad_files.h"
#include "linearization/test_support/linearization_fakes.h"
#include "measurements/measurement_data.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/dispatch/main_queue.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "profiles/documents/multi_channel_profile_conversion.h"
#include "profiles/documents/plm_profile.h"
#include "profiles/documents/profile_files.h"
#include "views/graphs/ink_channel_colors.h"
#include "views/graphs/qor_multi_lab_view.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/panels/lab3d_panel_controller.h"

namespace palomir::testing {
namespace {

// The pointer is never read: its initializer registers the environment before main() starts the
// tests, and googletest then owns the object.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppHostEnvironment);

using Window = MultiChannelLinearizationViewController;
using Curves = std::vector<std::vector<double>>;

// Entry i is top * i / 255, so the curve starts at 0 and entry 255 is exactly `top`. For a top of
// 20000, entry 51 is 4000.
std::vector<double> rampCurve(double top) {
    std::vector<double> c(256);
    for (int i = 0; i < 256; ++i) c[static_cast<std::size_t>(i)] = top * i / 255.0;
    return c;
}

// Three components over a two-ink quad, each with its own curves and Lab ramp.
MultiChannelProfileData threeComponents(std::optional<std::string> name = "X") {
    // The first ink tops out at 20000, 30000 and 40000 in the three components, which lets a test
    // tell whose curves it is looking at. The second ink tops out at 8000 and the Lab ramp is the
    // same in all three.
    MultiChannelProfileData data;
    data.profileName = std::move(name);
    data.inkList = std::vector<std::string>{"# K Curve", "# LK Curve"};
    const char* names[] = {"Cool", "Neutral", "Warm"};
    for (int c = 0; c < 3; ++c) {
        MultiChannelProfileComponent component;
        component.name = names[c];
        component.curveArray = Curves{rampCurve(20000.0 + 10000 * c), rampCurve(8000.0)};
        component.labArray = bentRamp(21);
        data.components.push_back(component);
    }
    return data;
}

// Owns the window under test along with the scripted services it talks to.
class MultiChannelWindowTest : public LinearizationTest {
protected:
    // The base fixture is set up before the window is made. The factory returns the one shared
    // queue for each request, and it captures `this`, so the window must not outlive the fixture.
    void SetUp() override {
        LinearizationTest::SetUp();
        window = std::make_unique<Window>([this] { return queue; });
    }
    // Reverse order of SetUp(): the window is destroyed while the base fixture still stands.
    void TearDown() override {
        window.reset();
        LinearizationTest::TearDown();
    }
    // Finished work can post to the main queue, and that can queue more work, so one empty round
    // proves little. The loop ends after three rounds in a row in which the work queue ran
    // nothing. Rounds that ran 2, 0, 1, 0, 0, 0 jobs take six passes, because the third sets the
    // count back to zero.
    void settle() {
        for (int idle = 0; idle < 3;) {
            const int ran = queue->runAll();
            MainQueue::drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            idle = ran == 0 ? idle + 1 : 0;
        }
    }
    std::vector<std::string> menuItems() const {
        std::vector<std::string> items;
        for (int i = 0; i < window->inkChannelMenu->count(); ++i)
            items.push_back(window->inkChannelMenu->itemText(i).toStdString());
        return items;
    }
    // Lays the ramps one after another, with a* raised and b* lowered by the component's index so
    // the channels can be told apart. With 21 steps that is 3 * 21 + 1 = 64 readings, and the
    // tests expect 21 in each channel.
    std::vector<CIELab> threeRamps(int steps) {
        std::vector<CIELab> all;
        for (int c = 0; c < 3; ++c)
            for (const CIELab& lab : bentRamp(steps)) all.push_back({lab.L, lab.a + c, lab.b - c});
        all.emplace_back(5, 0, 0);  // one more, so no count of replicates divides the file
        return all;
    }

    // Shared, because the window's queue factory hands out further references to it.
    std::shared_ptr<ManualWorkQueue> queue = std::make_shared<ManualWorkQueue>();
    InstalledAlertService alerts;
    InstalledFilePanelService panels;
    // Declared last, so that it would also be destroyed ahead of the services and the queue above.
    std::unique_ptr<Window> window;
};

TEST_F(MultiChannelWindowTest, MeasurementBeforeAnyProfileIsOneChannel) {
    auto* patches = window->findChild<QPushButton*>(QStringLiteral("measuredPatchesButton"));
    ASSERT_TRUE(patches);
    EXPECT_EQ(toolTipAsShown(patches), "Open a measurement file to see its patches");
    auto* pivot = window->findChild<QPushButton*>(QStringLiteral("pivotButton"));
    ASSERT_TRUE(pivot);
    EXPECT_EQ(toolTipAsShown(pivot), "Open a measurement file to pivot its readings");
    window->loadMeasurements(cgatsFile(bentRamp(21)));
    settle();
    EXPECT_TRUE(toolTipAsShown(pivot).isEmpty());
    ASSERT_TRUE(window->model);
    // The sample goes straight into the model with no call to the window, so the tooltip below has
    // to follow the model's present state.
    window->model->rawLocatedSamples = {LocatedLabSample{}};
    EXPECT_TRUE(toolTipAsShown(patches).isEmpty());
    EXPECT_EQ(menuItems(), std::vector<std::string>{"Component 0"});
    EXPECT_TRUE(window->inkChannelSelectionStackView->isHidden());
    // A profile that arrives after the measurement renames the menu entries but does not split the
    // readings again: the single channel stays and gets no input curves from the profile.
    window->takeProfile(threeComponents());
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"Cool", "Neutral", "Warm", "Graph all"}));
    EXPECT_FALSE(window->inkChannelSelectionStackView->isHidden());
    ASSERT_EQ(window->model->linearizationModels->size(), 1u);
    EXPECT_FALSE(window->model->linearizationModels->front()->inputQuadValues);
    settle();
}

// Follows the save button through its states in order: nothing open, profile only, measured but
// still computing, and linearized.
TEST_F(MultiChannelWindowTest, ProfileThenMeasurementLinearizesEveryComponent) {
    EXPECT_EQ(window->saveButton->text().toStdString(), "Save");
    EXPECT_FALSE(window->saveButton->isEnabled());
    EXPECT_EQ(window->exportEncodedQuadCheckbox->toolTip().toStdString(),
              "Chart pages are saved with a linearized profile: measure its channels first");
    EXPECT_EQ(window->exportPage2Checkbox->toolTip(), window->exportEncodedQuadCheckbox->toolTip());
    window->takeProfile(threeComponents());
    EXPECT_EQ(window->saveButton->text().toStdString(), "Save Encoded Quad");
    EXPECT_TRUE(window->saveButton->isEnabled());

    window->loadMeasurements(cgatsFile(threeRamps(21)));
    ASSERT_EQ(window->model->linearizationModels->size(), 3u);
    // Each channel gets its own third of the readings and the curves of the component at the same
    // index.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*window->model->linearizationModels)[i]->rawMeasurements->size(), 21u);
        EXPECT_EQ((*window->model->linearizationModels)[i]->inputQuadValues,
                  window->model->profile->components[i].curveArray);
    }
    EXPECT_EQ(window->mainSmoothingSlider->maximumDouble(), 10);
    // The slider keeps the fraction while the text field shows a whole number, so 2.5 reads as
    // "2".
    EXPECT_EQ(window->mainSmoothingSlider->doubleValue(), 2.5);
    EXPECT_EQ(window->mainSmoothingTextField->text().toStdString(), "2");
    EXPECT_EQ(window->saveButton->text().toStdString(), "Save Linearized PLM");
    EXPECT_FALSE(window->saveButton->isEnabled());  // still computing
    settle();
    EXPECT_EQ(window->saveState(), Window::SaveState::linearized);
    EXPECT_TRUE(window->saveButton->isEnabled());
    EXPECT_FALSE(window->exportEncodedQuadCheckbox->isEnabled());  // three components
    EXPECT_EQ(window->exportEncodedQuadCheckbox->toolTip().toStdString(),
              "Chart pages are made for profiles of four components");

    // The table and Dmax of the selected channel.
    EXPECT_EQ(window->measurementRowCount(), 21);
    // The step column is a percentage of the ramp: with 21 rows, row i shows i * 100 / 20, so row
    // 1 is 5.00 and row 20 is 100.00.
    EXPECT_EQ(window->cellText(0, 0).toStdString(), "0.00");
    EXPECT_EQ(window->cellText(1, 0).toStdString(), "5.00");
    EXPECT_EQ(window->cellText(20, 0).toStdString(), "100.00");
    const QAbstractItemModel* shown = window->originalMeasurementsTableView->model();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(shown->data(shown->index(20, column), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  Qt::AlignRight | Qt::AlignVCenter)
            << column;

    // Graph all hands every channel to the multi-Lab view and leaves the quad graph.
    const Curves quadBefore = window->quadGraph->quadCurve;
    // Index 3 is one past the last component, which is the "Graph all" entry. The test calls
    // selectChannel() itself after moving the menu.
    window->inkChannelMenu->setCurrentIndex(3);
    window->selectChannel(3);
    EXPECT_TRUE(window->model->graphAll);
    EXPECT_EQ(window->labView->ogLabArrays.size(), 3u);
    EXPECT_TRUE(window->labView->showMultiComponents);
    EXPECT_EQ(window->quadGraph->quadCurve, quadBefore);
    // Three near-neutral components measure alike; their lines differ and the legend names them.
    EXPECT_EQ(window->labView->componentNames, (std::vector<std::string>{"Cool", "Neutral", "Warm"}));
    const auto& lines = window->labView->componentLineColors;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
    EXPECT_NE(lines[0], lines[2]);
    window->labView->resize(600, 400);
    const QRectF legend = window->labView->legendRect();
    EXPECT_FALSE(legend.isEmpty());
    // The rectangle is the 600 by 400 view less a margin of 20 on each side.
    EXPECT_TRUE(QRectF(20, 20, 560, 360).contains(legend));
    // Named inks take their own colours.
    EXPECT_EQ(componentInkColor("Cyan", 0), inkColorForInkName("Cyan"));
    EXPECT_EQ(componentInkColor("Photo Black", 3), inkChannelColors()[blackInk]);
    EXPECT_NE(componentInkColor("Warm", 3), componentInkColor("Cool", 1));

    // Quad smoothing is for display only.
    window->selectChannel(1);
    auto& channel = *(*window->model->linearizationModels)[1];
    // A copy, taken before any smoothing, that serves as the base for each expected curve below.
    const Curves output = *channel.outputQuadValues;
    struct Case {
        double percent;
        int window;
    };
    // Below 10 percent the curves stay as they are; 10 percent averages with a window of 3 and 100
    // percent with a window of 32. Each expectation starts again from the untouched output, so
    // smoothing an already smoothed curve would fail at the last case.
    for (const Case& c : {Case{3, 0}, Case{9, 0}, Case{10, 3}, Case{100, 32}}) {
        window->applyQuadSmoothing(c.percent);
        Curves expected = output;
        if (c.window)
            for (auto& curve : expected) curve = weightedMovingAverage(curve, c.window);
        EXPECT_EQ(*channel.quadToSave, expected) << c.percent;
        EXPECT_EQ(window->quadGraph->quadCurve, expected) << c.percent;
    }
    window->applyQuadSmoothing(std::numeric_limits<double>::quiet_NaN());  // ignored
    // The slider last stood at 100 percent, yet the profile made for saving still holds the
    // unsmoothed output.
    EXPECT_EQ(window->model->makeLinearizedProfile()->components[1].curveArray, output);

    // An unknown curve type acts as linear and restarts the count.
    window->model->correctionCurveCompletionCount = 5;
    window->applyCurveType(7);
    // Read before settle() runs any queued work, so the zero comes from applyCurveType() itself
    // and not from a completion.
    EXPECT_EQ(window->model->correctionCurveCompletionCount, 0);
    EXPECT_FALSE(channel.usePerceptualRendering || channel.useSCTV || channel.useManualCurve);
    settle();
}

TEST_F(MultiChannelWindowTest, EveryBrokenFileEndsInOneAlertAndShowsNothingOfItOrOfTheFileBefore) {
    window->takeProfile(threeComponents());
    std::string good;
    const auto chart = cgatsFile(threeRamps(21));
    // Turns the generated chart back into text, so the good file is loaded through the file panel
    // just like the broken ones.
    for (const auto& line : *chart->measurementData) good += line + "\n";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/good.txt") << good;
    for (const auto& broken : brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        // The good file is loaded again in each round, because the broken file of the round before
        // may have emptied the window. This gives every broken file the same starting point.
        panels->enqueueOpenResponse({folder + "/good.txt"});
        window->openMeasurementsFile();
        settle();
        ASSERT_EQ(window->measurementFileNameTextField->text().toStdString(), "good.txt");
        // Kept to tell afterwards whether the graph still shows the good file's result or has gone
        // back to the profile.
        const Curves linearized = window->quadGraph->quadCurve;
        ASSERT_FALSE(linearized.empty());

        // Binary mode keeps the bytes exactly as listed, without newline translation on platforms
        // that do it.
        std::ofstream(folder + "/" + broken.name, std::ios::binary) << broken.bytes;
        const size_t before = alerts->alerts().size();
        alerts->enqueueResponse(0);  // a second alert would be unscripted and fail the test
        panels->enqueueOpenResponse({folder + "/" + broken.name});
        window->openMeasurementsFile();
        settle();
        // Counted against the number before, since the alerts of earlier rounds stay in the list.
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
        // Either the file was never loaded and the window is as it was, or nothing of the
        // file or of the one before shows: the profile's own component stands in the graph.
        if (window->measurementFileNameTextField->text() == "good.txt") {
            EXPECT_EQ(window->quadGraph->quadCurve, linearized);
        } else {
            EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "");
            EXPECT_EQ(window->measurementRowCount(), 0);
            EXPECT_FALSE(window->model->linearizationModels);
            EXPECT_EQ(window->quadGraph->quadCurve, *window->model->profile->components[0].curveArray);
            // Makes the check above meaningful: if the linearized curves equalled the component's
            // own, a graph left over from the good file would pass unnoticed.
            EXPECT_NE(window->quadGraph->quadCurve, linearized);
        }
    }
}

TEST_F(MultiChannelWindowTest, TheMeasurementConditionAFileNamesTitlesTheLabColumns) {
    auto file = cgatsFile(bentRamp(21));
    auto& lines = *file->measurementData;
    // The condition goes in as the second line, ahead of the readings. A UV-cut filter is
    // measurement condition M2, hence the suffix expected on the three Lab titles.
    lines.insert(lines.begin() + 1, "MEASUREMENT_SOURCE\t\"Illumination=D50\tObserverAngle=2\tFilter=UVcut\"");
    // Reads the headers afresh on each call, so the same lambda serves before and after the second
    // file.
    auto titles = [&] {
        std::vector<std::string> shown;
        for (int c = 0; c < 4; ++c)
            shown.push_back(
                window->originalMeasurementsTableView->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        return shown;
    };
    window->loadMeasurements(file);
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Step", "L* (M2)", "a* (M2)", "b* (M2)"}));
    // A file that names no condition must also clear the suffix left by the one before.
    window->loadMeasurements(cgatsFile(bentRamp(21)));
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Step", "L*", "a*", "b*"}));
}

TEST_F(MultiChannelWindowTest, ColoursDmaxAndThe3DReduction) {
    // The Lab value is a strong red, so getting black shows that the ink's name wins over its
    // measurement.
    MultiChannelProfileComponent black{"Photo Black", std::nullopt, std::nullopt, std::vector<CIELab>{{50, 60, 0}}};
    EXPECT_EQ(componentColor(black), QColor::fromRgbF(0, 0, 0));
    // Without any Lab readings there is no mid colour to take, and the result is black as well.
    MultiChannelProfileComponent noLab{"Sepia", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(componentColor(noLab), QColor::fromRgbF(0, 0, 0));
    // Nothing has been loaded at this point, so the line colour is the fixed one for a window
    // without components.
    EXPECT_EQ(window->lineColor(2), QColor::fromRgbF(0.8f, 0, 0.5f));

    EXPECT_EQ(Window::dmaxText({{100, 0, 0}}).toStdString(), "0.000");
    // L* 8 is a luminance of ((8 + 16) / 116)^3 = 0.008856, and -log10 of that is 2.053. L* 100 is
    // a luminance of 1 and so a density of 0.
    EXPECT_EQ(Window::dmaxText({{8, 0, 0}}).toStdString(), "2.053");

    std::vector<CIELab> target(256);
    // L equals the index, so each reduced value tells which target entry was picked.
    for (int i = 0; i < 256; ++i) target[static_cast<std::size_t>(i)] = {static_cast<double>(i), 0, 0};
    const auto reduced = Window::reducedTarget(target, 21);
    ASSERT_EQ(reduced.size(), 21u);
    // The picks are spread evenly from entry 0 to entry 255 and rounded: for 21 readings the step
    // is 12.75, giving 0, 13, 26 and so on up to 255.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(reduced[static_cast<std::size_t>(i)].L, std::round(i * 255.0 / 20)) << i;
    // One reading takes the first entry; the spacing 255 / (n - 1) would divide by zero here.
    EXPECT_EQ(Window::reducedTarget(target, 1), std::vector<CIELab>{target[0]});
}

TEST_F(MultiChannelWindowTest, EncodedQuadOfAnOpenProfile) {
    QTemporaryDir dir;
    // With no profile name the suggested file name falls back to "encoded" and still gets its
    // suffix, hence "encoded-encoded" below.
    window->takeProfile(threeComponents(std::nullopt));
    const std::filesystem::path out = dir.path().toStdString() + "/enc.quad";
    for (auto [button, steps] :
         std::vector<std::pair<std::string, std::string>>{{"21 Steps", "21"}, {"51 Steps", "51"}}) {
        // Both answers are queued up front, because performSave() asks for the step count and then
        // for the file within one call.
        alerts->enqueueButton(button);
        panels->enqueueSaveResponse(out);
        window->performSave();
        ASSERT_FALSE(panels->saveRequests().empty());
        EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "encoded-encoded");
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("# Palomir Encoded Quad Data"), std::string::npos);
        EXPECT_NE(text.str().find("# Encoded to nSteps : " + steps), std::string::npos) << text.str().substr(0, 300);
        // K and LK are no QuadToneRIP ink set: the file holds every channel of the set
        // its header names, with the two inks in their places.
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        const QuadDataFile back = quad_test::loadedQuad(lines);
        ASSERT_TRUE(back.inputQuadCurveArray) << lines.front();
        EXPECT_EQ(back.inkList, (std::vector<std::string>{"# K Curve", "# C Curve", "# M Curve", "# Y Curve",
                                                          "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"}));
        const auto& curves = *back.inputQuadCurveArray;
        // The steps fill entries from 0 on, so the last one is at index 20 or 50. It holds the top
        // values of the first component, 20000 for K and 8000 for LK.
        const std::size_t last = steps == "21" ? 20 : 50;
        EXPECT_EQ(curves[0][last], 20000);
        EXPECT_EQ(curves[6][last], 8000);
        // These are the places of the inks the profile does not have; their channel blocks are
        // present but all zero.
        for (std::size_t empty : {1u, 2u, 3u, 4u, 5u, 7u})
            EXPECT_EQ(curves[empty], std::vector<double>(256, 0.0)) << empty;
        EXPECT_EQ(quad_test::expectChannelsInPlace(out).size(), 8u);
    }

    // Y, M, C, K out of order: the header keeps its eight inks, each of the four in its own place.
    auto ymck = threeComponents(std::nullopt);
    ymck.inkList = std::vector<std::string>{"# Y Curve", "# M Curve", "# C Curve", "# K Curve"};
    // All components get the same four curves, so the value at step 20 depends on the ink alone:
    // 1000 for Y up to 4000 for K.
    for (auto& component : ymck.components)
        component.curveArray = Curves{rampCurve(1000), rampCurve(2000), rampCurve(3000), rampCurve(4000)};
    window->takeProfile(ymck);
    alerts->enqueueButton("21 Steps");
    panels->enqueueSaveResponse(out);
    window->performSave();
    const auto byInk = quad_test::expectChannelsInPlace(out);
    ASSERT_EQ(byInk.size(), 8u);
    EXPECT_EQ(byInk.at("Y")[20], 1000);
    EXPECT_EQ(byInk.at("K")[20], 4000);
    const std::size_t panelsBefore = panels->saveRequests().size();
    // Cancelling the step question must end the save before any file panel opens, so the count of
    // panel requests stays the same.
    alerts->enqueueButton("Cancel");
    window->performSave();
    EXPECT_EQ(panels->saveRequests().size(), panelsBefore);

    // A component without curves cannot be encoded.
    auto broken = threeComponents();
    broken.components[1].curveArray.reset();
    window->takeProfile(broken);
    // Two alerts come in this order: the choice of steps, then the error, which needs its own
    // answer.
    alerts->enqueueButton("21 Steps");
    alerts->enqueueButton("OK");
    window->performSave();
    EXPECT_EQ(alerts->alerts().back().messageText, "Encoding Error");
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// Both panels are opened first and checked as visible, so the later checks cannot pass merely
// because a panel never appeared.
TEST_F(MultiChannelWindowTest, HidingTheWindowClosesBothPanels) {
    window->takeProfile(threeComponents());
    window->loadMeasurements(cgatsFile(threeRamps(21)));
    settle();
    window->show();
    window->showColorSamples();
    window->showLab3DPanel();
    ASSERT_TRUE(window->colorSamplePanel->isVisible());
    ASSERT_TRUE(window->lab3DPanel->window() && window->lab3DPanel->window()->isVisible());
    // The 3-D panel receives all three channels, not just the selected one.
    EXPECT_EQ(window->lab3DPanel->measuredLabArrays.size(), 3u);
    window->hide();
    EXPECT_FALSE(window->colorSamplePanel->isVisible());
    EXPECT_FALSE(window->lab3DPanel->window()->isVisible());
    settle();
}

}  // namespace
}  // namespace palomir::testing

namespace palomir::testing {
namespace {

// A file that cannot be opened gives an empty list, so callers check the size before they index
// into it.
std::vector<std::string> linesOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The three components over the eight inks of a QuadToneRIP printer.
MultiChannelProfileData eightInkComponents() {
    MultiChannelProfileData data = threeComponents("X");
    data.inkList = std::vector<std::string>{"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                                            "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};
    // Moves the two curves to the places of K (index 0) and LK (index 6) in the ink list above and
    // leaves the other six at zero.
    for (auto& component : data.components) {
        Curves curves(8, std::vector<double>(256, 0.0));
        curves[0] = component.curveArray->at(0);
        curves[6] = component.curveArray->at(1);
        component.curveArray = curves;
    }
    return data;
}

TEST_F(MultiChannelWindowTest, EncodedQuadHeaderComesFirstAndNeedsAnInkList) {
    QTemporaryDir dir;
    window->takeProfile(eightInkComponents());
    const std::filesystem::path out = dir.path().toStdString() + "/enc.quad";
    alerts->enqueueButton("51 Steps");
    panels->enqueueSaveResponse(out);
    window->performSave();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "X-encoded");
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_GE(lines.size(), 4u);
    // The ink set line has to be the first of the file; the three Palomir lines follow it.
    EXPECT_EQ(lines[0], "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    const std::vector<std::string> next(lines.begin() + 1, lines.begin() + 4);
    EXPECT_EQ(next,
              (std::vector<std::string>{"# Palomir Encoded Quad Data", "# Profile: X", "# Encoded to nSteps : 51"}));
    const QuadDataFile back = quad_test::loadedQuad(lines);
    ASSERT_TRUE(back.inputQuadCurveArray);
    EXPECT_EQ(back.inkList, eightInkComponents().inkList);

    // Without an ink list there is nothing to write and nothing to say.
    auto inkless = eightInkComponents();
    inkless.inkList = std::vector<std::string>{};
    window->takeProfile(inkless);
    alerts->enqueueButton("21 Steps");
    window->performSave();
    EXPECT_EQ(panels->saveRequests().size(), 1u);
    // One step question for each of the two saves: the second save asked for the steps, then ended
    // without an error alert or a file panel.
    EXPECT_EQ(alerts->alerts().size(), 2u);
}

// The window hears each channel by its place, also when two channels hold the same curves.
class RecordingWindow : public Window {
public:
    using Window::Window;
    std::vector<int> linearized;
    void didLinearizeChannel(int channel) override {
        // Notes the index and passes the call on, so the window still does its normal work.
        linearized.push_back(channel);
        Window::didLinearizeChannel(channel);
    }
};

TEST_F(MultiChannelWindowTest, ChannelsWithEqualQuadsReachTheWindowByTheirPlace) {
    auto recording = std::make_unique<RecordingWindow>([this] { return queue; });
    auto data = threeComponents();
    // Channels 0 and 1 now hold equal curves. A lookup by curve content would find channel 0 for
    // both, and 1 would be missing from the list.
    data.components[1].curveArray = data.components[0].curveArray;
    recording->takeProfile(data);
    recording->loadMeasurements(cgatsFile(threeRamps(21)));
    settle();
    std::vector<int> heard = recording->linearized;
    std::sort(heard.begin(), heard.end());
    // A channel may report more than once and in any order, so only the set of indices is
    // compared.
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
    // The window goes first and settle() follows, so work still waiting in the queue runs after
    // its window is gone.
    recording.reset();
    settle();
}

TEST_F(MultiChannelWindowTest, AProfileOpenedThroughThePanel) {
    QTemporaryDir dir;
    const auto data = threeComponents("Split Tone");
    const std::filesystem::path plm = dir.path().toStdString() + "/Split Tone.plm";
    // Writes the profile in the application's own format, so the test covers reading a file as
    // well as taking over its data.
    std::ofstream(plm) << encode(PLMInkProfileStruct::fromProfile(*makeProfile(data)), JsonLayout::pretty).value();
    panels->enqueueOpenResponse({plm});
    window->openPLMProfile();
    ASSERT_EQ(panels->openRequests().size(), 1u);
    ASSERT_TRUE(window->model && window->model->profile);
    EXPECT_EQ(window->model->profile->profileName, "Split Tone");
    EXPECT_EQ(menuItems(), (std::vector<std::string>{"Cool", "Neutral", "Warm", "Graph all"}));
    ASSERT_EQ(window->model->profile->components.size(), 3u);
    // Curves must survive the trip through the file exactly; the Lab ramps are compared by length
    // only.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(window->model->profile->components[i].curveArray, data.components[i].curveArray) << i;
        ASSERT_TRUE(window->model->profile->components[i].labArray) << i;
        EXPECT_EQ(window->model->profile->components[i].labArray->size(), 21u) << i;
    }
    EXPECT_EQ(window->saveButton->text().toStdString(), "Save Encoded Quad");

    // A cancelled panel leaves the window as it was.
    panels->enqueueOpenResponse({});
    window->openPLMProfile();
    EXPECT_EQ(window->model->profile->profileName, "Split Tone");
}

}  // namespace
}  // namespace palomir::testing
