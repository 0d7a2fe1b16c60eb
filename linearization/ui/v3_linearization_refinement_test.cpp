/*
 * Drives a linearization window through refinement, manual curve edits and hand-overs to other
 * windows, then checks the model, the status label, the menu and the panels. File panels and
 * alerts are scripted, so each answer must be queued before the call that asks for it. settle()
 * stands between a change and the checks on the correction that results from it. Two fake screens
 * record what they are handed; they are registered in the shared ScreenFactory, so the test that
 * adds them also takes them out again and deletes their windows.
 */
#include <QLabel>
#include <QPushButton>

#include "core/curves/qor_interpolate_d.h"
#include "imaging/image_preview_segue_target.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"
#include "linearization/ui/v2_curve_editor_view.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "rip/vdn_process_file.h"
#include "views/graphs/qor_lab_view.h"
#include "views/panels/color_sample_view.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir::testing {
namespace {

using Window = v3LinearizationViewController;

class LinearizationRefinementTest : public LinearizationWindowTest {
protected:
    // A nullopt name or iteration leaves that field unset in the file, which is how the tests
    // reach the fallbacks for both.
    std::filesystem::path vdn(const std::string& name, std::optional<std::string> processName,
                              std::optional<std::int64_t> iteration, std::vector<double> curve) {
        VDNProcessFile file;
        file.correctionCurveType = "positive";
        file.processName = std::move(processName);
        file.iteration = iteration;
        file.correctionCurveArray = std::move(curve);
        // value() throws if the curve cannot be serialized, so a bad setup stops the test here
        // instead of producing a misleading file.
        return write(name, file.jsonData().value());
    }
    // The response is queued first because loadCorrectionToRefine() asks for the file and uses the
    // answer within the same call.
    void refineWith(const std::filesystem::path& file) {
        panels->enqueueOpenResponse({file});
        window->loadCorrectionToRefine();
    }
    std::string status() const { return window->refinementStatusLabel->text().toStdString(); }
    // Three points, one above the minimum of two that a base correction needs.
    const std::vector<double> base{0, 40, 100};
};

// Covers both orders: a base chosen after the measurements, and one chosen before them that has to
// wait for a model.
TEST_F(LinearizationRefinementTest, RefiningWithAndWithoutAModel) {
    const auto p = vdn("p.vdn", "P", 2, base);
    loadRamp();
    refineWith(p);
    EXPECT_EQ(panels->openRequests().back().allowedExtensions, std::vector<std::string>{"vdn"});
    // The file stores iteration 2 and the window works on the one after it, hence 3.
    EXPECT_EQ(status(), "Refining \u201CP\u201D \u2014 iteration 3");
    EXPECT_EQ(window->model->baseCorrectionCurve, base);
    EXPECT_EQ(window->model->iteration, 3);

    window->clearCorrectionToRefine();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(window->model->iteration, 1);
    EXPECT_FALSE(window->model->baseCorrectionCurve);

    auto fresh = makeWindow();
    // The helpers act on the window member, so the swap points them at a window without a model.
    // The first window stays alive in fresh until the test ends.
    std::swap(window, fresh);
    refineWith(p);
    EXPECT_EQ(status(), "Will refine \u201CP\u201D when measurements are loaded");
    loadRamp();
    EXPECT_EQ(window->model->iteration, 3);
    // A second load must not count up again: the pending base still holds the file's 2, and each
    // load adds one to that.
    loadRamp();
    EXPECT_EQ(window->model->iteration, 3);
    EXPECT_EQ(status(), "Refining \u201CP\u201D \u2014 iteration 3");
}

TEST_F(LinearizationRefinementTest, NamesIterationsAndRefusals) {
    loadRamp();
    // With no process name the file's stem is used, and a missing iteration counts as 1, so the
    // label shows 2.
    refineWith(vdn("Unnamed Run.vdn", std::nullopt, std::nullopt, base));
    EXPECT_EQ(status(), "Refining \u201CUnnamed Run\u201D \u2014 iteration 2");
    // One file has a single point, below the minimum of two, and the other is not JSON at all.
    // Both must be refused with the same alert.
    for (const auto& file : {vdn("short.vdn", "S", 1, {50}), write("junk.vdn", "not json")}) {
        alerts->enqueueResponse(0);
        refineWith(file);
        EXPECT_EQ(alerts->alerts().back().messageText, "No Correction in That File");
        EXPECT_EQ(alerts->alerts().back().informativeText,
                  "That .vdn does not carry a correction curve to refine against.");
        // The refusal returns before any state is touched, so the earlier refinement carries on.
        EXPECT_EQ(status(), "Refining \u201CUnnamed Run\u201D \u2014 iteration 2");
    }
}

TEST_F(LinearizationRefinementTest, MenuItemsAreAddedOnceAndFollowTheKeyWindow) {
    // With a second window in existence, the shared File menu must still hold a single pair of
    // items.
    auto second = makeWindow();
    Menu* file = MainMenuModel::shared().menu({"File"});
    ASSERT_TRUE(file);
    int refine = 0;
    // The comparison yields 0 or 1, so the sum counts the items with this title.
    for (const auto& item : file->items()) refine += item->title() == "Refine Existing Correction\u2026";
    EXPECT_EQ(refine, 1);
    ASSERT_TRUE(file->item("Stop Refining"));
    EXPECT_LT(file->indexOfItem("Stop Refining"), file->indexOfItem("Quit"));

    auto* own = new ScreenWindow(makeWindow());
    auto* ownScreen = static_cast<Window*>(own->screen());
    own->show();
    // The menu validators ask the registry for the key window, so the test names it there directly
    // and does not rely on the window system to activate it.
    WindowRegistry::shared().noteActivated(own);
    file->update();
    EXPECT_TRUE(file->item("Refine Existing Correction\u2026")->isEnabled());
    // Nothing chosen to refine against: nothing to stop.
    EXPECT_FALSE(file->item("Stop Refining")->isEnabled());
    panels->enqueueOpenResponse({vdn("p.vdn", "P", 2, base)});
    ownScreen->loadCorrectionToRefine();
    // No file->update() comes before this check: updateRefinementStatus() validates the items
    // itself.
    EXPECT_TRUE(file->item("Stop Refining")->isEnabled());  // without reopening the menu
    ownScreen->clearCorrectionToRefine();
    EXPECT_FALSE(file->item("Stop Refining")->isEnabled());
    // Refining starts again so that the first window has something to stop. Stop Refining being
    // disabled further down can then only come from the change of key window.
    panels->enqueueOpenResponse({vdn("p.vdn", "P", 2, base)});
    ownScreen->loadCorrectionToRefine();

    // A plain Screen fails the cast in keyLinearizationScreen(), so both items must be disabled.
    auto* other = new ScreenWindow(std::make_unique<Screen>());
    other->show();
    WindowRegistry::shared().noteActivated(other);
    file->update();
    EXPECT_FALSE(file->item("Refine Existing Correction\u2026")->isEnabled());
    EXPECT_FALSE(file->item("Stop Refining")->isEnabled());
    {
        // The refining window's own menu, opened before the window manager made it key.
        WindowRegistry::MenuWindowScope scope(own);
        // While the scope lives, validation answers for the refining window, although the other
        // one was activated last.
        file->update();
        EXPECT_TRUE(file->item("Stop Refining")->isEnabled());
    }
    delete other;
    delete own;
}

// An edit outside manual mode must change the stored shape alone; inside it, the correction must
// change too.
TEST_F(LinearizationRefinementTest, ManualCurveEditsBuildOnlyInManualMode) {
    const std::vector<double> five{0, 30, 55, 80, 100};
    QorInterpolateD direct;
    direct.interpolationStepValue = 0.00390625;
    // The positions are written out by hand here, so the later comparison also checks that the
    // window spaces five values evenly from 0 to 1.
    direct.interpolate({0, 0.25, 0.5, 0.75, 1}, five, "Spline");

    loadRamp();
    settle();
    const auto correction = window->model->correctionCurve;
    // Linear mode: only the shape is kept.
    NotificationCenter::shared().post(v2CurveEditorView::curveNotification, five);
    EXPECT_EQ(window->model->manualCurve, direct.outputArray);
    EXPECT_FALSE(window->model->useManualCurve);
    settle();
    // The arrays are compared by value, after settling, so that a rebuild still under way would
    // have had time to show.
    EXPECT_EQ(window->model->correctionCurve->correctionCurveArray, correction->correctionCurveArray);

    window->didSelectCurveType(3);
    settle();
    const auto manualCorrection = window->model->correctionCurve->correctionCurveArray;
    // Once the curve type is switched, the shape kept earlier takes part in the correction, which
    // therefore differs from the linear one.
    EXPECT_NE(manualCorrection, correction->correctionCurveArray);

    // Ignored payloads.
    const auto kept = window->model->manualCurve;
    // Three ways to be ignored: a payload of the wrong type, an empty vector, and a vector holding
    // a NaN. Each returns before the model is touched.
    NotificationCenter::shared().post(v2CurveEditorView::curveNotification, std::string("five"));
    NotificationCenter::shared().post(v2CurveEditorView::curveNotification, std::vector<double>{});
    NotificationCenter::shared().post(v2CurveEditorView::curveNotification, std::vector<double>{0, NAN, 100});
    EXPECT_EQ(window->model->manualCurve, kept);

    const std::vector<double> bent{0, 10, 30, 70, 100};
    NotificationCenter::shared().post(v2CurveEditorView::curveNotification, bent);
    settle();
    EXPECT_NE(window->model->correctionCurve->correctionCurveArray, manualCorrection);
    // Output quad values are required only when there are input values; without a loaded quad the
    // condition holds by itself.
    EXPECT_TRUE(window->model->outputQuadValues || !window->model->inputQuadValues);

    NotificationCenter::shared().post(Window::cachePointsNotification, std::vector<point>{{1, 2}});
    // The int does not match the expected vector of points, so the point cached just before must
    // survive.
    NotificationCenter::shared().post(Window::cachePointsNotification, 5);
    EXPECT_EQ(window->cachedManualCurveInputs, (std::vector<point>{{1, 2}}));
}

TEST_F(LinearizationRefinementTest, TheManualCurveButtonPreparesOneEditor) {
    loadRamp();
    // The points and the stored curve are unrelated values, so the checks can tell that each one
    // reaches its own place in the editor.
    window->cachedManualCurveInputs = {{0, 0}, {200, 100}, {400, 400}};
    window->model->manualCurve = {1, 2, 3};
    window->showManualCurveEditor();
    ASSERT_TRUE(window->manualCurveWindow);
    auto* editor = dynamic_cast<v2ManualCurveViewController*>(window->manualCurveWindow->screen());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->curveEditor->curveControlPoints, window->cachedManualCurveInputs);
    EXPECT_EQ(editor->outputCurve, (std::vector<double>{1, 2, 3}));
    auto* first = window->manualCurveWindow.data();
    window->showManualCurveEditor();
    // The second call must bring back the same window, not make another.
    EXPECT_EQ(window->manualCurveWindow.data(), first);
    first->hide();
}

// Records the size of each argument and whether the screen was visible at the moment of the call.
// Screen comes first among the bases because moc needs the QObject base in that position.
struct FakePreview : Screen, ImagePreviewSegueTarget {
    Q_OBJECT
public:
    void prepareImagePreview(const std::vector<CIELab>& o, const std::vector<CIELab>& c,
                             const std::vector<double>& curve) override {
        calls.push_back({o.size(), c.size(), curve.size(), isVisible()});
    }
    struct Call {
        std::size_t original, corrected, curve;
        bool visible;
    };
    std::vector<Call> calls;
};

// Writes each call into one log, so a test can check the order of the calls as well as their
// values.
struct SheetLayoutViewController : Screen, DigitalNegativeCurveReceiver {
    Q_OBJECT
public:
    SheetLayoutViewController() { setTitle("Print Layout"); }
    void setCorrectionCurve(std::optional<std::vector<double>> curve) override {
        log.push_back(curve ? "curve " + std::to_string(curve->size()) : std::string("no curve"));
    }
    void setCurveName(std::optional<std::string> name) override { log.push_back("name " + name.value_or("")); }
    void applyCorrectionCurveToSheet() override { log.push_back("apply"); }
    std::vector<std::string> log;
};

TEST_F(LinearizationRefinementTest, SeguesHandTheCorrectionToRegisteredScreens) {
    ScreenFactory& factory = ScreenFactory::shared();
    // Clears both registrations first, so the buttons start out disabled whatever ran before.
    factory.remove("ImagePreviewScene", "ImagePreviewViewController");
    factory.remove("PrintLayoutScene", "SheetLayoutViewController");
    window->updateSegueButtons();
    EXPECT_FALSE(window->previewImageButton->isEnabled());
    EXPECT_FALSE(window->printLayoutButton->isEnabled());

    factory.add({"ImagePreviewScene", "ImagePreviewViewController", "FakePreview",
                 [] { return std::make_unique<FakePreview>(); }, std::nullopt, std::nullopt, std::nullopt});
    window->updateSegueButtons();
    EXPECT_TRUE(window->previewImageButton->isEnabled());

    window->showImagePreview();  // no model: only an empty correction
    auto* preview = dynamic_cast<FakePreview*>(window->imagePreviewWindow->screen());
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->calls.size(), 1u);
    EXPECT_EQ(preview->calls[0].curve, 0u);
    EXPECT_EQ(preview->calls[0].original, 0u);
    // Not visible yet: the preview has to be filled before its window is brought forward.
    EXPECT_FALSE(preview->calls[0].visible);

    loadRamp(21);
    settle();
    window->showImagePreview();
    ASSERT_EQ(preview->calls.size(), 2u);
    // A ramp of 21 readings gives 21 samples on each side, while the correction has its own length
    // of 256.
    EXPECT_EQ(preview->calls[1].original, 21u);
    EXPECT_EQ(preview->calls[1].corrected, 21u);
    EXPECT_EQ(preview->calls[1].curve, 256u);

    factory.add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                 [] { return std::make_unique<SheetLayoutViewController>(); }, std::nullopt, std::nullopt,
                 std::nullopt});
    window->updateSegueButtons();
    EXPECT_TRUE(window->printLayoutButton->isEnabled());
    window->sendToPrintLayout();
    // Sent twice on purpose: the second call must reach the same sheet, so one window is counted
    // and the log holds the three calls two times over.
    window->sendToPrintLayout();
    int sheets = 0;
    SheetLayoutViewController* sheet = nullptr;
    for (auto* w : WindowRegistry::shared().windows()) {
        // The comma joins both actions under the if, so a match is counted and remembered
        // together.
        if (auto* s = dynamic_cast<SheetLayoutViewController*>(w->screen())) ++sheets, sheet = s;
    }
    EXPECT_EQ(sheets, 1);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->log, (std::vector<std::string>{"curve 256", "apply", "name Linearization curve", "curve 256",
                                                    "apply", "name Linearization curve"}));
    // Removes the windows of both fakes, which the next lines also unregister, so later tests meet
    // neither.
    for (auto* w : WindowRegistry::shared().windows()) {
        if (dynamic_cast<SheetLayoutViewController*>(w->screen()) || dynamic_cast<FakePreview*>(w->screen())) delete w;
    }
    factory.remove("ImagePreviewScene", "ImagePreviewViewController");
    factory.remove("PrintLayoutScene", "SheetLayoutViewController");
}

TEST_F(LinearizationRefinementTest, PanelsNeedTheirData) {
    auto* patches = window->findChild<QPushButton*>(QStringLiteral("measuredPatchesButton"));
    ASSERT_TRUE(patches);
    EXPECT_EQ(toolTipAsShown(patches), "Open a measurement file to see its patches");
    // Without a model the grid call raises an alert, which needs its answer queued beforehand.
    alerts->enqueueResponse(0);
    window->showMeasuredPatchGrid();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Failed to Load Measurement Data");
    const auto tipOf = [this](const char* name) {
        return toolTipAsShown(window->findChild<QPushButton*>(QString::fromLatin1(name))).toStdString();
    };
    EXPECT_EQ(tipOf("pivotButton"), "Open a measurement file to pivot its readings");
    EXPECT_EQ(tipOf("sortButton"), "Open a measurement file to sort its readings");
    EXPECT_EQ(tipOf("revertButton"), "Open a measurement file to revert its readings to the file's");

    // The colour panel keeps what it shows until both ramps exist.
    loadRamp(21);
    EXPECT_EQ(tipOf("pivotButton"), "");
    EXPECT_EQ(tipOf("sortButton"), "");
    EXPECT_EQ(tipOf("revertButton"), "");
    // Puts three samples in each ramp as a marker. With the target then emptied, a count still at
    // 3 shows that the panel was not updated.
    window->colorSamplePanel->updateColorRamps({bentRamp(3), bentRamp(3)});
    window->model->targetCIELab.clear();
    window->showSampleViewPanel();
    EXPECT_EQ(window->colorSamplePanel->orginalSampleView->colorSamples.size(), 3u);
    // Once settled the target is there again, so the same call now replaces the marker with the 21
    // samples of the ramp.
    settle();
    window->showSampleViewPanel();
    EXPECT_EQ(window->colorSamplePanel->orginalSampleView->colorSamples.size(), 21u);
    window->colorSamplePanel->close();

    // A single default sample is enough, since the window tests only whether the list is empty.
    window->model->rawLocatedSamples = {LocatedLabSample{}};
    EXPECT_TRUE(toolTipAsShown(patches).isEmpty());
    window->showMeasuredPatchGrid();
    EXPECT_EQ(MeasuredPatchGridWindowController::shared().window()->windowTitle().toStdString(),
              "Measured Patches \u2014 ramp.txt");
    MeasuredPatchGridWindowController::shared().window()->hide();
}

}  // namespace
}  // namespace palomir::testing

#include "v3_linearization_refinement_test.moc"
