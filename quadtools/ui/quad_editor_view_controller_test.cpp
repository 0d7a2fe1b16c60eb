/*
 * Drives the quad curve editor window through its widgets, loaders and drop target, and checks
 * what reaches the model, the graph, the alerts and the saved files. The fixture builds a fresh
 * window and fresh fakes for alerts, panels and workspace for each test, and their answers are
 * queued before the call that consumes them. The window counts the pipeline runs it is told of, so
 * a test can tell one run from several. Expected curves come from a second model given the same
 * settings and the curves read straight from the fixture file.
 */
#include "quadtools/ui/quad_editor_view_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/quad/quad_data_file.h"
#include "curves/bezier_quad_ink_curve.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "quadtools/ui/test_support/quad_tool_fixtures.h"
#include "views/controls/range_slider.h"
#include "views/editors/quad_curve_editor_view.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {
namespace {

// GoogleTest takes ownership of the environment here and sets it up before the first test runs, so
// the pointer is kept only to make the registration happen during static initialization.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using Curves = QuadEditorModel::Curves;

using quadtools_test::fixture;
using quadtools_test::readFile;

// Returns what the command writes to standard output, joined from chunks of at most 255
// characters. The exit status is dropped and a pipe that can't be opened gives an empty string, so
// callers compare the exact text, including the final newline.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    return output;
}

// The pipeline of `input` under the window's current model settings.
Curves pipelineOf(const QuadEditorModel& settings, const Curves& input) {
    // A separate model keeps the window's own untouched. The settings are copied one by one, so a
    // new setting that affects the output must be added here too, or the expected curves will be
    // computed with its default.
    auto model = makeQuadEditorModel(input, settings.quadData->inkList, nullptr);
    model->mainScale = settings.mainScale;
    model->lowLimit = settings.lowLimit;
    model->highLimit = settings.highLimit;
    model->mainSmoothing = settings.mainSmoothing;
    model->boostAll = settings.boostAll;
    model->boostYellow = settings.boostYellow;
    model->mainBoost = settings.mainBoost;
    model->zeroFirstQuad = settings.zeroFirstQuad;
    model->gamma = settings.gamma;
    model->updateOutputQuadCurve();
    return *model->outputQuadCurve;
}

// Reads the fixture independently of the window, so the result can't be affected by edits made
// there. A file that yields no curves gives an empty set.
Curves openedCurves(const std::string& name) {
    return quad_test::readQuad(fixture(name)).inputQuadCurveArray.value_or(Curves{});
}

// The window, counting the pipeline runs it is told of.
struct CountingEditor : QuadEditorViewController {
    // Counts first, then forwards to the base class so the window still handles the new output as
    // usual.
    void didUpdateOutputQuad(const Curves& curves) override {
        ++updates;
        QuadEditorViewController::didUpdateOutputQuad(curves);
    }
    int updates = 0;
};

// Members are built in order and destroyed in reverse, so the window comes after the temporary
// home and the installed fakes and goes away before them. Keep it last.
class QuadEditorTest : public ::testing::Test {
protected:
    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    CountingEditor window;

    // A child widget reports itself visible only when its window is shown, so the isVisible checks
    // depend on this call.
    void SetUp() override {
        window.resize(980, 640);
        window.show();
    }
    // Setting text from code does not emit editingFinished, so the signal is sent by hand to act
    // as a user who typed and left the field.
    void setField(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->editingFinished();
    }
    // Picks the loader by extension. A failed ASSERT here returns from this helper only, and the
    // calling test goes on.
    void open(const std::string& name) {
        if (name.ends_with(".plmc")) {
            ASSERT_TRUE(window.loadComponent(fixture(name))) << name;
        } else {
            ASSERT_TRUE(window.loadQuadFile(fixture(name))) << name;
        }
    }
};

TEST_F(QuadEditorTest, ANewWindowShowsOnlyWhatWorksWithoutAFile) {
    EXPECT_EQ(window.blockingDensityLabel()->text(), "Black Ink Level");
    EXPECT_TRUE(window.saveQuadButton()->isEnabled());
    EXPECT_FALSE(window.inkChannelSelectionStackView()->isVisible());
    EXPECT_FALSE(window.saveOptionsVStackView()->isVisible());
    EXPECT_FALSE(window.quadCurveEditor()->isVisible());
    EXPECT_FALSE(window.editInkChannelButtonsStackView()->isVisible());
    EXPECT_EQ(window.inkChannelSelectionMenu()->count(), 0);
    // Compared with the disclosure button rather than with a fixed value, so the check holds
    // whether the section starts open or closed, and again after the toggle.
    EXPECT_EQ(window.levelsStackView()->isVisible(), window.levelsDisclosureButton()->isChecked());
    window.levelsDisclosureButton()->toggle();
    EXPECT_EQ(window.levelsStackView()->isVisible(), window.levelsDisclosureButton()->isChecked());
    // The controls start at the model's own defaults.
    EXPECT_EQ(window.totalInkBoostSlider()->value(), 0);
    // The middle of this slider means no boost: the model gets the slider value minus 50.
    EXPECT_EQ(window.blackInkBoostSlider()->value(), 50);
    EXPECT_EQ(window.curveSmoothingSlider()->value(), 0);
    EXPECT_EQ(window.gammaSlider()->value(), 100);
    EXPECT_TRUE(window.zeroWhitePointCheckbox()->isChecked());
    EXPECT_TRUE(window.boostAllCheckbox()->isChecked());
    EXPECT_FALSE(window.autoInstallQuadCurve()->isChecked());
    window.didPressSaveQuad();  // nothing open: nothing happens, and the tooltip says so first
    EXPECT_TRUE(panels->saveRequests().empty());
    EXPECT_EQ(window.saveQuadButton()->toolTip(), "Open a .quad or a PLM component to save an edited curve");
    EXPECT_FALSE(window.quadGraph()->data());
    EXPECT_EQ(window.quadGraph()->noDataText(), "Open or drop a .quad file or a PLM component to edit its curves");
    open("MyCurve.quad");
    EXPECT_TRUE(window.saveQuadButton()->toolTip().isEmpty());
}

TEST_F(QuadEditorTest, ControlsMapOntoTheModelAndEachChangeRunsThePipelineOnce) {
    open("MyCurve.quad");
    EXPECT_TRUE(window.inkChannelSelectionStackView()->isVisible());
    EXPECT_EQ(window.inkChannelSelectionMenu()->count(), 8);
    EXPECT_EQ(window.inkChannelSelectionMenu()->itemText(6), "# LK Curve");
    EXPECT_TRUE(window.saveOptionsVStackView()->isVisible());
    // Loading a file runs the pipeline as well, so the count is cleared to measure the control
    // changes alone.
    window.updates = 0;

    // The selection is a fraction of the 0 to 255 range, and the limits are cut to whole levels:
    // 0.2 * 255 = 51, and 0.9 * 255 = 229.5 becomes 229. Moving both ends at once is still one
    // run.
    window.levelsSlider()->setSelection({0.2, 0.9});
    EXPECT_EQ(window.lowLimitTextField()->text(), "20");
    EXPECT_EQ(window.highLimitTextField()->text(), "90");
    EXPECT_EQ(window.model()->lowLimit, 51);
    EXPECT_EQ(window.model()->highLimit, 229);
    EXPECT_EQ(window.updates, 1);
    // With this off the fields count from the other end in levels: 255 - 51 = 204 and 255 - 229.5
    // = 25.5. The half survives because the text follows the slider and not the truncated limit.
    // Only the display changes, so the run count stays at 1.
    window.displayAsPigment()->setChecked(false);
    EXPECT_EQ(window.lowLimitTextField()->text(), "204");
    EXPECT_EQ(window.highLimitTextField()->text(), "25.5");
    EXPECT_EQ(window.updates, 1);

    window.totalInkBoostSlider()->setValue(-20);
    EXPECT_EQ(window.totalInkBoostTextField()->text(), "-20");
    // The percentage is added to full scale: 1 - 20 / 100 = 0.8, and 10 typed below gives 1.1.
    EXPECT_DOUBLE_EQ(window.model()->mainScale, 0.8);
    EXPECT_EQ(window.updates, 2);
    setField(window.totalInkBoostTextField(), "10");
    EXPECT_EQ(window.totalInkBoostSlider()->value(), 10);
    EXPECT_DOUBLE_EQ(window.model()->mainScale, 1.1);
    // Typing moves the slider too, yet the count rises by one, so the field and the slider must
    // not each start a run.
    EXPECT_EQ(window.updates, 3);

    window.blackInkBoostSlider()->setValue(65);
    // Slider 65 shows as 65 - 50 = 15, and -5 typed below puts the slider at 45.
    EXPECT_EQ(window.blackInkBoostTextField()->text(), "15");
    EXPECT_DOUBLE_EQ(window.model()->mainBoost, 15);
    EXPECT_TRUE(window.model()->boostAll);
    EXPECT_FALSE(window.model()->boostYellow);
    setField(window.blackInkBoostTextField(), "-5");
    EXPECT_EQ(window.blackInkBoostSlider()->value(), 45);
    EXPECT_DOUBLE_EQ(window.model()->mainBoost, -5);
    EXPECT_EQ(window.updates, 5);

    window.curveSmoothingSlider()->setValue(16);
    EXPECT_EQ(window.curveSmoothingTextField()->text(), "16");
    setField(window.curveSmoothingTextField(), "abc");  // not a number: 0
    EXPECT_EQ(window.curveSmoothingSlider()->value(), 0);
    EXPECT_EQ(window.model()->mainSmoothing, 0);
    // Two runs since the last count: one for 16 and one for the fall back to 0.
    EXPECT_EQ(window.updates, 7);

    window.gammaSlider()->setValue(120);
    EXPECT_EQ(window.gammaTextField()->text(), "1.2");
    // The field shows 120 / 100 = 1.2 while the model holds 0.8. That matches 2 - 1.2, not the
    // reciprocal, which would be about 0.833.
    EXPECT_DOUBLE_EQ(window.model()->gamma, 0.8);
    window.zeroWhitePointCheckbox()->setChecked(false);
    EXPECT_FALSE(window.model()->zeroFirstQuad);
    window.boostAllCheckbox()->setChecked(false);
    EXPECT_FALSE(window.model()->boostAll);
    // Gamma, white point and boost all add one run each, 7 + 3 = 10.
    EXPECT_EQ(window.updates, 10);

    // A limit typed past the other end is refused and the fields show the slider again.
    window.displayAsPigment()->setChecked(true);
    // The upper limit is still 90 here, so 95 would cross it. The percent display was switched
    // back on first so that typed numbers are read as percentages.
    setField(window.lowLimitTextField(), "95");
    EXPECT_EQ(window.lowLimitTextField()->text(), "20");
    EXPECT_EQ(window.model()->lowLimit, 51);
    setField(window.highLimitTextField(), "50");
    // 50 percent lies above the lower limit of 20 and is taken: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(window.model()->highLimit, 127);
    EXPECT_DOUBLE_EQ(window.levelsSlider()->selection().end, 0.5);
    // Only the accepted limit ran the pipeline. The refused 95 and the display switch added
    // nothing.
    EXPECT_EQ(window.updates, 11);

    // A new file keeps what the controls show.
    open("six_ink.quad");
    EXPECT_DOUBLE_EQ(window.model()->gamma, 0.8);
    EXPECT_EQ(window.model()->highLimit, 127);
    EXPECT_FALSE(window.model()->zeroFirstQuad);
}

TEST_F(QuadEditorTest, RefusedFilesLeaveThePreviousModel) {
    open("MyCurve.quad");
    // Kept as a pointer because a refused file must leave the same model object in place, not an
    // equal copy.
    QuadEditorModel* before = window.model();
    struct Case {
        std::string file, message, informative;
    };
    for (const Case& c :
         {Case{"short_channel.plmc", "Can't open PLM Component File",
               "\u201cshort_channel.plmc\u201d does not contain a complete set of quad curves."},
          Case{"four_ink.quad", "Can't open PLM Component File",  // not JSON
               "Could not read quad curves from \u201cfour_ink.quad\u201d."},
          Case{"cp1252.quad", "Can't open Quad File",
               "Could not read \u201ccp1252.quad\u201d. Make sure the file is still there, then try again."},
          Case{"bad_header.quad", "bad_header.quad is not a QuadToneRIP curve",
               "Its first line, \u201c## QuadToneRIP K,C,M,Y,LC,XX\u201d, names no ink set QuadToneRIP knows. A .quad "
               "file starts with a \"## QuadToneRIP\" line naming its ink channels, followed by 256 values for each "
               "channel. Open a curve saved by QuadToneRIP or by Palomir."}}) {
        SCOPED_TRACE(c.file);
        // An answer is queued for the alert that each refusal raises.
        alerts->enqueueResponse(0);
        // The expected title chooses the loader, not the extension. That is how four_ink.quad
        // reaches the component loader, where it fails as something that isn't JSON.
        const bool component = c.message.find("Component") != std::string::npos;
        EXPECT_FALSE(component ? window.loadComponent(fixture(c.file)) : window.loadQuadFile(fixture(c.file)));
        // Alerts pile up across the loop, so the newest one belongs to this case.
        EXPECT_EQ(alerts->alerts().back().messageText, c.message);
        if (!c.informative.empty()) {
            EXPECT_EQ(alerts->alerts().back().informativeText, c.informative);
        }
        EXPECT_EQ(window.model(), before);
        EXPECT_EQ(window.quadFileNameLabel()->text(), "MyCurve.quad");
    }
    // The file manager hands over components only.
    EXPECT_FALSE(window.openExternalFile(fixture("six_ink.quad")));
    EXPECT_EQ(window.model(), before);
    EXPECT_TRUE(window.openExternalFile(fixture("Warm.plmc")));
    EXPECT_NE(window.model(), before);
}

TEST_F(QuadEditorTest, TheOpenPanelTakesBothKindsAndMarkersWithoutCurvesCannotBeEdited) {
    // Eight markers over six curves.
    const auto component = dir / "Six of eight.plmc";
    std::string quad;
    // Channel c holds i * (c + 10), which makes the six curves distinct. The largest value is 255
    // * 15 = 3825. A comma goes before each element except the first, as JSON allows no trailing
    // one.
    for (int c = 0; c < 6; ++c) {
        quad += c ? ",[" : "[";
        for (int i = 0; i < 256; ++i) quad += (i ? "," : "") + std::to_string(i * (c + 10));
        quad += "]";
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the window reads it.
    std::ofstream(component) << R"({"inkList":["# K Curve","# C Curve","# M Curve","# Y Curve","# LC Curve",)"
                             << R"("# LM Curve","# LK Curve","# LLK Curve"],"quad":[)" << quad
                             << R"(],"lab":[[95,0,0]]})";
    panels->enqueueOpenResponse({component});
    window.didPressOpenQuadFile();
    ASSERT_EQ(panels->openRequests().size(), 1u);
    const OpenPanelRequest& request = panels->openRequests()[0];
    EXPECT_EQ(request.title, "Select a .quad or PLM Component (.plmc) file");
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"quad", "plmc"}));
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_FALSE(request.canCreateDirectories);
    ASSERT_TRUE(window.loadedComponent());
    // Whether an entry can be chosen is stored on the items of the combo box's model, which is a
    // QStandardItemModel by default.
    auto* items = qobject_cast<QStandardItemModel*>(window.inkChannelSelectionMenu()->model());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->rowCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(items->item(i)->isEnabled(), i < 6) << i;
    // Calls the handler directly, past the disabled menu entry, so the handler itself has to
    // refuse a marker that has no curve.
    window.didSelectInkChannel(7);
    EXPECT_FALSE(window.isEditingInkChannel());

    panels->enqueueOpenResponse({fixture("MyCurve.quad")});
    window.didPressOpenQuadFile();
    // Opening a .quad must also drop the component loaded before it.
    EXPECT_FALSE(window.loadedComponent());
    EXPECT_EQ(window.quadFileNameLabel()->text(), "MyCurve.quad");
}

TEST_F(QuadEditorTest, SeveralDroppedFilesAreLoggedAndNothingOpens) {
    std::vector<std::string> lines;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { lines.emplace_back(message); });
    // The list overload receives two paths. The second has a space, to show that logged URLs are
    // percent-encoded.
    window.dropView(*window.dropArea(), std::vector<std::filesystem::path>{fixture("MyCurve.quad"), "/tmp/a b.quad"});
    // The sink refers to the local vector, so it is removed before the first ASSERT, which could
    // leave the test and let later messages write to a dead object.
    SystemLog::setSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "dropped url: file://" + fixture("MyCurve.quad").string());
    EXPECT_EQ(lines[1], "dropped url: file:///tmp/a%20b.quad");
    EXPECT_EQ(window.model(), nullptr);
    // The overload for a single path does open the file, so only a drop of several is turned away.
    window.dropView(*window.dropArea(), fixture("Warm.plmc"));
    EXPECT_TRUE(window.loadedComponent());
}

TEST_F(QuadEditorTest, CancelRestoresTheOutputAndLeavesTheInputUntouched) {
    open("MyCurve.quad");
    const Curves opened = openedCurves("MyCurve.quad");
    // A scale other than 1 makes the output differ from the input, so mixing up the two would show
    // in the comparisons below.
    window.totalInkBoostSlider()->setValue(-20);
    window.didSelectInkChannel(2);
    ASSERT_TRUE(window.isEditingInkChannel());
    EXPECT_TRUE(window.quadCurveEditor()->isVisible());
    EXPECT_FALSE(window.quadGraph()->isVisible());
    EXPECT_FALSE(window.globalCurveControlsStackView()->isVisible());
    EXPECT_FALSE(window.saveQuadButton()->isEnabled());
    EXPECT_FALSE(window.gammaSlider()->isEnabled());
    EXPECT_TRUE(window.gammaTextField()->isReadOnly());
    EXPECT_EQ(window.inkChannelSelectionMenu()->currentText(), "# M Curve");
    EXPECT_FALSE(window.inkChannelSelectionMenu()->isEnabled());
    // Meanwhile every way in is refused and the global controls are inert.
    EXPECT_FALSE(window.openExternalFile(fixture("Warm.plmc")));
    // Setting a value from code works on a disabled slider too, so the unchanged scale shows that
    // the change itself is ignored during an edit.
    window.totalInkBoostSlider()->setValue(30);
    EXPECT_DOUBLE_EQ(window.model()->mainScale, 0.8);

    // Zeroing is the most visible edit to undo: any trace left after the cancel would show in the
    // curves.
    window.didPressZeroInkChannel();
    window.didCancelInkChannelEdit();
    EXPECT_FALSE(window.isEditingInkChannel());
    EXPECT_TRUE(window.quadGraph()->isVisible());
    EXPECT_TRUE(window.saveQuadButton()->isEnabled());
    EXPECT_TRUE(window.inkChannelSelectionMenu()->isEnabled());
    // The model's working input and the array held by its file are checked separately, since an
    // edit could leak into either.
    EXPECT_EQ(*window.model()->inputQuadCurve, opened);
    EXPECT_EQ(*window.model()->quadData->inputQuadCurveArray, opened);

    // The change forces a new run. If the zeroed channel had stayed behind as a base, channel 2
    // would differ from the pipeline of the opened curves. The settings are read from the model,
    // so the expectation follows whatever it now holds.
    window.gammaSlider()->setValue(110);
    EXPECT_EQ((*window.model()->outputQuadCurve)[2], pipelineOf(*window.model(), opened)[2]);
}

TEST_F(QuadEditorTest, AcceptWithoutAnEditChangesNothing) {
    open("MyCurve.quad");
    window.totalInkBoostSlider()->setValue(-20);
    // Copied by value, because the model's output may be replaced while the channel is edited.
    const Curves before = *window.model()->outputQuadCurve;
    window.didSelectInkChannel(2);
    window.didAcceptInkChannelEdit();
    EXPECT_FALSE(window.isEditingInkChannel());
    EXPECT_EQ(*window.model()->outputQuadCurve, before);
    EXPECT_EQ(*window.model()->quadData->outputQuadCurveArray, before);
    // If accepting stored the scaled output as input, the next run would apply 0.8 again and leave
    // that channel at about 0.64.
    EXPECT_EQ(*window.model()->inputQuadCurve, openedCurves("MyCurve.quad"));

    // Nothing became a new base, so the next change scales the channel once, like the others.
    window.gammaSlider()->setValue(110);
    EXPECT_EQ(*window.model()->outputQuadCurve, pipelineOf(*window.model(), openedCurves("MyCurve.quad")));
}

// The .quad the window saves now, through its save panel.
std::string saveThroughPanel(QuadEditorViewController& window, testing::InstalledFilePanelService& panels,
                             const std::filesystem::path& target) {
    // The answer has to be waiting before the press, which asks the panel for a target.
    panels->enqueueSaveResponse(target);
    window.didPressSaveQuad();
    // A .quad may appear only after events have been processed, so this waits for the file. The
    // target must not exist beforehand, or the wait ends at once and old bytes are returned.
    EXPECT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(target); })) << target;
    return readFile(target);
}

TEST_F(QuadEditorTest, AcceptWithoutAnEditAndCancelSaveTheSameBytes) {
    open("MyCurve.quad");
    window.totalInkBoostSlider()->setValue(-20);
    const std::string unedited = saveThroughPanel(window, panels, dir / "unedited.quad");
    ASSERT_FALSE(unedited.empty());
    // The first, a middle and the last of the eight channels.
    for (std::size_t channel : {0u, 2u, 7u}) {
        window.didSelectInkChannel(static_cast<int>(channel));
        window.didAcceptInkChannelEdit();
        // Each save gets a name of its own, as the wait for the file depends on a target that
        // isn't there yet.
        EXPECT_EQ(saveThroughPanel(window, panels, dir / ("accepted" + std::to_string(channel) + ".quad")), unedited)
            << channel;
        window.didSelectInkChannel(static_cast<int>(channel));
        // A real change before the cancel, so that equal bytes mean it was undone and not that
        // nothing happened.
        window.didPressSmoothInkChannel();
        window.didCancelInkChannelEdit();
        EXPECT_EQ(saveThroughPanel(window, panels, dir / ("cancelled" + std::to_string(channel) + ".quad")), unedited)
            << channel;
    }
}

TEST_F(QuadEditorTest, ADraggedKnotChangesOnlyTheValuesBetweenItsNeighbours) {
    open("MyCurve.quad");
    const std::string unedited = saveThroughPanel(window, panels, dir / "unedited.quad");
    const Curves before = *window.model()->outputQuadCurve;
    window.didSelectInkChannel(2);
    QuadCurveEditorView& editor = *window.quadCurveEditor();
    // Knots sit every 12 levels: the sixth is level 60, between levels 48 and 72.
    const QPointF knot = editor.inputCurveValues.at(5);
    // Converts the view position back to a level, x / width * 255. The small tolerance covers
    // rounding only.
    ASSERT_NEAR(knot.x() / editor.width() * 255, 60, 1e-9);
    // Moves the knot by a fifth of the view's height without changing its level, and stops one
    // pixel short of the edge. A larger y means more ink, as the check at level 60 expects.
    const QPointF moved(knot.x(), std::min(knot.y() + 0.2 * editor.height(), editor.height() - 1.0));
    editor.mouseDown(knot);
    editor.mouseDragged(moved);
    editor.mouseUp(moved);
    window.didAcceptInkChannelEdit();
    const Curves after = *window.model()->outputQuadCurve;
    for (std::size_t c = 0; c < after.size(); ++c) {
        for (int i = 0; i < 256; ++i) {
            // The neighbouring knots at 48 and 72 must keep their values, so only levels 49 to 71
            // of channel 2 may differ.
            if (c != 2 || i <= 48 || i >= 72) {
                EXPECT_EQ(after[c][i], before[c][i]) << c << " " << i;
            }
        }
    }
    EXPECT_GT(after[2][60], before[2][60]);
    EXPECT_EQ((*window.model()->inputQuadCurve)[2], after[2]);  // the edited channel is its new base

    // Byte for byte: the saved file differs from the unedited save in those lines only.
    const auto a = quad_test::textLines(unedited);
    const auto b = quad_test::textLines(saveThroughPanel(window, panels, dir / "edited.quad"));
    ASSERT_EQ(a.size(), b.size());
    const auto marker = std::find(a.begin(), a.end(), "# M Curve") - a.begin();
    int differing = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        ++differing;
        // The line after the marker is level 0, hence the extra 1. Lines of earlier channels come
        // out negative and those of later channels above 255, so a change there fails the range
        // check.
        const auto levelOfLine = static_cast<long>(k) - marker - 1;
        EXPECT_TRUE(levelOfLine > 48 && levelOfLine < 72) << "line " << k + 1;
    }
    // Without this the loop would also pass if the edit never reached the file.
    EXPECT_GT(differing, 0);
}

TEST_F(QuadEditorTest, ANewModelTakesEveryControlBeforeItsFirstRun) {
    // No model exists yet, so these values can only be kept by the controls until a file is
    // opened.
    window.levelsSlider()->setSelection({0.2, 0.9});
    window.curveSmoothingSlider()->setValue(16);
    window.zeroWhitePointCheckbox()->setChecked(false);
    EXPECT_EQ(window.lowLimitTextField()->text(), "20");
    open("MyCurve.quad");
    QuadEditorModel& model = *window.model();
    EXPECT_EQ(model.lowLimit, 51);
    EXPECT_EQ(model.highLimit, 229);
    EXPECT_EQ(model.mainSmoothing, 16);
    EXPECT_FALSE(model.zeroFirstQuad);
    // One run for the whole load: the settings must all be in the model before it, not applied one
    // at a time with a run for each.
    EXPECT_EQ(window.updates, 1);
    EXPECT_EQ(*model.outputQuadCurve, pipelineOf(model, openedCurves("MyCurve.quad")));
    EXPECT_EQ(window.quadGraph()->quadCurve, *model.outputQuadCurve);
}

TEST_F(QuadEditorTest, CurveSetsSaveAsQuadWithTheWritersCap) {
    open("MyCurve.quad");
    window.totalInkBoostSlider()->setValue(50);  // pushes the black past full ink
    const auto target = dir / "MyCurve-Edit.quad";
    panels->enqueueSaveResponse(target);
    window.didPressSaveQuad();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    // The suggested name keeps the extension inside it. The file goes to the path the panel
    // returns, not to this name.
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "MyCurve.quad-Edit");
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(target); }));
    const QuadDataFile saved = quad_test::readQuad(target);
    ASSERT_TRUE(saved.inputQuadCurveArray);
    const Curves& output = *window.model()->outputQuadCurve;
    ASSERT_EQ(saved.inputQuadCurveArray->size(), output.size());
    for (std::size_t c = 0; c < output.size(); ++c) {
        for (std::size_t i = 0; i < 256; ++i) {
            // The file holds 16-bit values while the model's output may exceed them, so the
            // expected value goes through the same conversion first.
            EXPECT_EQ((*saved.inputQuadCurveArray)[c][i], quadValueUInt16(output[c][i])) << c << " " << i;
        }
    }
}

TEST_F(QuadEditorTest, ComponentsSaveAsNewComponentsWithTheEditNote) {
    open("Warm.plmc");
    EXPECT_EQ(window.saveQuadButton()->text(), "Save Component");
    EXPECT_FALSE(window.autoInstallQuadCurve()->isChecked());
    EXPECT_FALSE(window.autoInstallQuadCurve()->isEnabled());
    window.blackInkBoostSlider()->setValue(80);
    const auto target = dir / "Warm-edit.plmc";
    panels->enqueueSaveResponse(target);
    // Queued for the workspace call that follows a successful save, checked below to name the
    // written file.
    workspace->enqueueResult(true);
    window.didPressSaveQuad();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "Warm-edit");
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"plmc"});
    // Checked without processing events, so a component has to be written before the press
    // returns.
    ASSERT_TRUE(std::filesystem::exists(target));
    const std::string file = target.string();
    EXPECT_EQ(run("jq -e '.quad|length == 8 and (.[0]|length) == 256' " + file), "true\n");
    // Flattens all channels and prints three lines: whether the values are whole numbers, then the
    // smallest and the largest. The boost reaches full ink at 65535 and must not pass it.
    EXPECT_EQ(run("jq '[.quad[][]] | (map(. == floor) | all), min, max' " + file), "true\n0\n65535\n");
    EXPECT_EQ(run("jq -r .notes " + file),
              "Warm carbon on Canson Rag\nEdited in Curve Editor \u2014 Lab measurements predate these curve edits\n");
    EXPECT_EQ(run("jq '.lab|length' " + file), "21\n");
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].files, std::vector<std::filesystem::path>{target});

    // A failed write keeps the old file byte for byte.
    const std::string old = readFile(target);
    panels->enqueueSaveResponse(target);
    alerts->enqueueResponse(0);
    {
        // The limit is far below the size of a component, so the write fails partway. The block
        // ends it before the checks and the later load.
        testing::FileSizeLimit limit(16);
        window.didPressSaveQuad();
    }
    // Exactly one alert also means that the first save raised none.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save component");
    EXPECT_FALSE(alerts->alerts()[0].informativeText.empty());
    EXPECT_EQ(readFile(target), old);

    // A .quad leaves component mode.
    open("six_ink.quad");
    EXPECT_EQ(window.saveQuadButton()->text(), "Save");
    EXPECT_TRUE(window.autoInstallQuadCurve()->isEnabled());
    EXPECT_FALSE(window.loadedComponent());
}

}  // namespace
}  // namespace palomir
