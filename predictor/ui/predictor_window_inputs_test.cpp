// The predictor window's tabs refused by every input, its sheet through the real alert
// service, the manual curve and image preview hand-overs, outside target files and the
// Quad Curve panel shared by two windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "linearization/manual_curve_segue_target.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/settings.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/ui/predictor_image_preview_view_controller.h"
#include "predictor/ui/predictor_windows.h"
#include "predictor/ui/quad_graph_panel_window_controller.h"
#include "predictor/ui/test_support/predictor_window_harness.h"
#include "rip/vdn_process_file.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir::predictor_ui_testing {
namespace {

// Sends real mouse, key and wheel input to a hosted predictor window, and follows what that window
// hands to other screens: the manual curve editor, the image preview and the shared Quad Curve
// panel. It also loads target files from outside the session, which pass from decoding through a
// fit into the printable range to the session's target. Fixtures put extra windows, factory
// entries and observers on top of the common harness and take them down before it. Some loads
// finish within the call, others report later through the main queue, and those tests wait for the
// status text.
constexpr const char* labCurveRefusal = "Lab Curve is not available for this profile";

// Closes every window of a screen type the test opened.
void closeWindowsOf(const std::string& typeName) {
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (w->screen() && w->screen()->typeName() == typeName) delete w;
}

// The window inside a ScreenWindow, shown, so that its tab bar takes mouse, keys and wheel.
class HostedPredictorTest : public PredictorWindowTest {
protected:
    // The base set-up makes the window, and the host then takes ownership of it. From here on
    // `window` is empty, so these tests reach it through `view`.
    void SetUp() override {
        PredictorWindowTest::SetUp();
        host = std::make_unique<ScreenWindow>(std::move(window), nullptr);
        host->show();
    }
    void TearDown() override {
        // The host owns the predictor window, so it goes first, while the harness it was built on
        // is still there.
        host.reset();
        PredictorWindowTest::TearDown();
    }
    QTabWidget* tabs() const { return view->predictorTabView; }
    QTabBar* bar() const { return tabs()->tabBar(); }
    std::unique_ptr<ScreenWindow> host;
};

// Tries to reach the Lab Curve tab by each kind of input the tab widget understands. Each attempt
// must leave the starting tab selected and open one sheet.
TEST_F(HostedPredictorTest, EveryWayOntoTheLabCurveTabIsRefusedWithOneSheet) {
    openProfile(files().twoComponentV3);
    ASSERT_TRUE(view->isBlendTabSelected());
    const int lab = *view->labCurveTabIndex(), blend = *view->blendTabIndex();
    ASSERT_EQ(lab, 1);
    auto wheelUp = [this] {
        const QPointF at = bar()->tabRect(bar()->currentIndex()).center();
        // An angle delta of 120 is one notch of an ordinary wheel. Turning it up moves a tab bar
        // to the previous tab, which from the blend tab is Lab Curve.
        QWheelEvent wheel(at, bar()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar(), &wheel);
    };
    struct Route {
        const char* name;
        // The tab the input starts from, picked so that a single step lands on index 1: forward
        // from 0, or backward from the blend tab.
        int from;
        std::function<void()> input;
    };
    const Route routes[] = {
        {"click", blend, [&] { QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->tabRect(lab).center()); }},
        {"left arrow", blend, [&] { QTest::keyClick(bar(), Qt::Key_Left); }},
        {"wheel", blend, wheelUp},
        {"Ctrl+Tab", 0, [&] { QTest::keyClick(tabs(), Qt::Key_Tab, Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab", blend,
         [&] { QTest::keyClick(tabs(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        tabs()->setCurrentIndex(route.from);
        ASSERT_EQ(tabs()->currentIndex(), route.from);
        // Answered sheets stay in the list, so each route is checked against the count before it.
        const std::size_t before = alerts->sheets().size();
        route.input();
        deliver();
        // The refusal goes back to where the input started, not to a fixed tab: the Ctrl+Tab route
        // has to end on tab 0.
        EXPECT_EQ(tabs()->currentIndex(), route.from);
        ASSERT_EQ(alerts->sheets().size(), before + 1);
        const Alert& sheet = alerts->sheets().back().alert;
        EXPECT_EQ(sheet.messageText, labCurveRefusal);
        EXPECT_EQ(sheet.informativeText, std::string(PredictorViewController::grayRampText) +
                                             "\n\nUntil then, mix the components on the Blend Curves tab.");
        EXPECT_EQ(view->status(), PredictorViewController::grayRampText);
        // The sheet has to be answered before the next route, because a refusal that finds one
        // still open adds no other and the count would fall short.
        alerts->enqueueResponse(0);
        alerts->answerSheets();
    }
    EXPECT_TRUE(alerts->alerts().empty());  // none modal

    // A profile with mixed samples leaves every tab selectable.
    openProfile(files().fourComponentV3);
    QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->tabRect(lab).center());
    deliver();
    EXPECT_EQ(tabs()->currentIndex(), lab);
    // The click on the permitted tab added nothing, so the total is still one sheet per route.
    EXPECT_EQ(alerts->sheets().size(), std::size(routes));
}

// The real alert service: one window-modal sheet, no second while it is open, answered
// once, and answered with its last button when the window closes.
TEST_F(HostedPredictorTest, RefusalSheetThroughTheQtAlertService) {
    struct CountingAlerts : QtAlertService {
        int completions = 0;
        // Puts a counter between the real service and the caller. The answer is still passed on,
        // so whatever the window does on completion runs as usual.
        void beginSheet(AlertParent parent, const Alert& alert, std::function<void(AlertResponse)> done) override {
            QtAlertService::beginSheet(parent, alert, [this, done](AlertResponse r) {
                ++completions;
                lastButton = r.button;
                if (done) done(r);
            });
        }
        // Stays at -1 until a sheet is answered, which keeps "no answer yet" apart from button 0.
        int lastButton = -1;
    };
    openProfile(files().twoComponentV3);
    // The service is shared by the whole process, so the scripted one is kept here and put back at
    // the end of the test.
    const auto previous = AlertService::currentShared();
    auto real = std::make_shared<CountingAlerts>();
    AlertService::setCurrent(real);
    // Worked out while the host is open, then used again after it has closed to ask whether a
    // sheet is still attached.
    const AlertParent parent = alertParentFor(host.get());

    tabs()->setCurrentIndex(1);
    deliver();
    // The sheet is a child of the host window, so searching the host's dialogs finds it and shows
    // how many there are.
    auto sheets = host->findChildren<QDialog*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheets[0]->isVisible());
    EXPECT_TRUE(real->hasAttachedSheet(parent));
    EXPECT_TRUE(view->isBlendTabSelected());

    tabs()->setCurrentIndex(1);  // refused again while the sheet is open: no second sheet
    deliver();
    EXPECT_EQ(host->findChildren<QDialog*>().size(), 1);
    EXPECT_EQ(real->completions, 0);

    // Closing has to answer the open sheet before it returns: the completion is checked with no
    // event pass in between.
    host->close();
    EXPECT_EQ(real->completions, 1);
    EXPECT_EQ(real->lastButton, 0);  // "OK" is the only, so the last, button
    EXPECT_FALSE(real->hasAttachedSheet(parent));
    AlertService::setCurrent(previous);
}

// Clears the tab view pointer and lets the window look for one itself. A single candidate is
// taken, while with two the choice would be a guess and the pointer stays null.
TEST_F(PredictorWindowTest, WithoutAConnectedTabViewOnlyASingleOneIsAdopted) {
    QTabWidget* built = view->predictorTabView;
    view->predictorTabView = nullptr;
    view->adoptTabView();
    EXPECT_EQ(view->predictorTabView, built);

    // The window is the parent and therefore deletes this widget.
    new QTabWidget(view);  // a second tab view: none is adopted
    view->predictorTabView = nullptr;
    view->adoptTabView();
    EXPECT_EQ(view->predictorTabView, nullptr);
    openProfile(files().twoComponentV3);
    EXPECT_EQ(view->blendTabLabel(), "Blend Curves");
    EXPECT_FALSE(view->blendTabIndex());
    // Index 1 is the tab this profile refuses when a tab view is connected. With none there is
    // nothing to guard, so the answer is yes and no alert follows.
    EXPECT_TRUE(view->shouldSelectTab(1));
    deliver();
    EXPECT_TRUE(alerts->sheets().empty());
    EXPECT_TRUE(alerts->alerts().empty());
}

// ---- Manual curve and image preview ------------------------------------------------------------

// The manual curve editor as the registry makes it: it records what it was handed.
class FakeManualCurveEditor : public Screen, public ManualCurveSegueTarget {
public:
    // Static because the factory creates the editor and the test has no object to ask beforehand.
    // It outlasts a single test, so `SetUp()` clears it.
    static inline std::vector<std::pair<std::vector<point>, std::vector<double>>> prepared;
    void prepareManualCurve(const std::vector<point>& points, const std::vector<double>& curve) override {
        prepared.emplace_back(points, curve);
    }
};

// Registers the fake editor in place of the real scene and counts target announcements. Tests
// compare differences in the count, since loading a profile can announce targets too.
class ManualCurveTest : public PredictorWindowTest {
protected:
    void SetUp() override {
        PredictorWindowTest::SetUp();
        FakeManualCurveEditor::prepared.clear();
        // The predictor window finds its editor through this shared factory under the scene and
        // class names. `TearDown()` removes the entry by the same two names, so later tests do not
        // get the fake.
        ScreenFactory::shared().add({"ManualCurveScene", "v2ManualCurveViewController", "v2ManualCurveViewController",
                                     [] { return std::make_unique<FakeManualCurveEditor>(); }, std::nullopt,
                                     std::nullopt, std::nullopt});
        targetToken = NotificationCenter::shared().observe(didUpdatePredictorTargetNotification,
                                                           [this](const std::any&) { ++targetUpdates; });
    }
    void TearDown() override {
        // The handler captures the fixture and writes to its counter, so it is let go before
        // anything else is taken down.
        targetToken = {};
        // An editor exists only if the test opened one. Its window is deleted before its factory
        // entry and the predictor window go.
        if (view->manualCurveEditor) delete view->manualCurveEditor->window();
        ScreenFactory::shared().remove("ManualCurveScene", "v2ManualCurveViewController");
        PredictorWindowTest::TearDown();
    }
    NotificationCenter::Token targetToken;
    int targetUpdates = 0;
};

TEST_F(ManualCurveTest, OpeningTheEditorHandsItTheCurveAndSwitchesToManual) {
    openProfile(files().fourComponentV3);
    session().setManualCurve(std::vector<double>(256, 0.25));
    // The middle point is off the diagonal, so finding y = 60 in the editor proves that these
    // cached points arrived and not a straight default.
    session().setCachedManualCurvePoints({{0, 0}, {40, 60}, {100, 100}});
    const int before = targetUpdates;
    view->openManualCurveEditor();
    ASSERT_TRUE(view->manualCurveEditor);
    ASSERT_EQ(FakeManualCurveEditor::prepared.size(), 1u);
    EXPECT_EQ(FakeManualCurveEditor::prepared[0].first.size(), 3u);
    EXPECT_DOUBLE_EQ(FakeManualCurveEditor::prepared[0].first[1].y, 60);
    EXPECT_EQ(FakeManualCurveEditor::prepared[0].second, std::vector<double>(256, 0.25));
    EXPECT_EQ(session().toneCurveMode(), HybridToneCurveMode::manual);
    EXPECT_EQ(view->toneCurveModePopup->currentIndex(), 2);
    EXPECT_EQ(targetUpdates, before + 1);  // the target was rebuilt, whatever the editor does next
    // The mode was switched when the editor opened, so closing it without an edit does not undo
    // that.
    view->manualCurveEditor->window()->close();
    EXPECT_EQ(session().toneCurveMode(), HybridToneCurveMode::manual);

    // One editor per window.
    view->openManualCurveEditor();
    // Opening again hands over the curve a second time, while the window count below shows that
    // the editor is reused.
    EXPECT_EQ(FakeManualCurveEditor::prepared.size(), 2u);
    int editors = 0;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        editors += dynamic_cast<FakeManualCurveEditor*>(w->screen()) != nullptr;
    EXPECT_EQ(editors, 1);
}

// Covers both ways the tone curve changes: a choice in the popup and the editor's notification.
// The notification takes effect only if the editor is visible and the payload is a list of
// doubles, and the current mode then decides whether the target is rebuilt.
TEST_F(ManualCurveTest, ToneModesAndTheEditorsNotification) {
    openProfile(files().fourComponentV3);
    // Index 7 shows the fallback: a number that is not given a mode of its own selects linear.
    for (auto [index, mode] : std::vector<std::pair<int, HybridToneCurveMode>>{{1, HybridToneCurveMode::perceptual},
                                                                               {2, HybridToneCurveMode::manual},
                                                                               {7, HybridToneCurveMode::linear}}) {
        // Set again before each choice, so the check shows that this choice cleared the curve and
        // not an earlier one.
        session().setActiveLabEditorLCurve(std::vector<double>(256, 50.0));
        view->didSelectToneCurveMode(index);
        EXPECT_EQ(session().toneCurveMode(), mode) << index;
        EXPECT_FALSE(session().activeLabEditorLCurve()) << index;
    }

    view->openManualCurveEditor();
    ScreenWindow* editor = dynamic_cast<ScreenWindow*>(view->manualCurveEditor->window());
    ASSERT_TRUE(editor);
    const std::vector<double> five{0, 0.2, 0.5, 0.7, 1};
    struct Case {
        const char* name;
        bool editorShown;
        HybridToneCurveMode mode;
        std::any payload;
        // Whether the session stores the posted curve, which does not depend on the tone mode.
        bool takesCurve;
        // Whether the target is announced again. In linear mode the curve is stored but the target
        // does not use it, so this is false there.
        bool rebuildsTarget;
    };
    const Case cases[] = {
        {"editor hidden", false, HybridToneCurveMode::manual, five, false, false},
        {"not a list of doubles", true, HybridToneCurveMode::manual, std::vector<float>{0, 1}, false, false},
        {"no payload", true, HybridToneCurveMode::manual, std::any(), false, false},
        {"linear mode", true, HybridToneCurveMode::linear, five, true, false},
        {"manual mode", true, HybridToneCurveMode::manual, five, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->setVisible(c.editorShown);
        session().setToneCurveMode(c.mode);
        // Emptied so that the size afterwards, 256 or 0, tells whether this case stored a curve.
        session().setManualCurve({});
        // Read after the mode has been set, so an announcement caused by the mode change is not
        // counted for the notification.
        const int before = targetUpdates;
        NotificationCenter::shared().post("com.Quillmoor.updatedV2ManualCurveControl", c.payload);
        EXPECT_EQ(session().manualCurve().size(), c.takesCurve ? 256u : 0u);
        EXPECT_EQ(targetUpdates, before + (c.rebuildsTarget ? 1 : 0));
    }
    const auto& curve = session().manualCurve();
    EXPECT_NEAR(curve.front(), 0, 1e-9);
    // The last case left the five values spread over 256 entries. Entry 128 sits at 128 / 255 * 4,
    // about 2.01, just past the third value, 0.5. The tolerance leaves room for the kind of
    // interpolation.
    EXPECT_NEAR(curve[128], 0.5, 0.02);
}

// The payload is valid and the editor has been opened, so the profile is the reason that nothing
// is stored.
TEST_F(ManualCurveTest, GrayRampOnlyProfileIgnoresTheEditorsNotification) {
    openProfile(files().twoComponentV3);
    view->openManualCurveEditor();
    session().setManualCurve({});
    NotificationCenter::shared().post("com.Quillmoor.updatedV2ManualCurveControl", std::vector<double>{0, 0.5, 1});
    EXPECT_TRUE(session().manualCurve().empty());
}

// The preview has to hold the session's target as soon as it opens and follow a typed change
// within the same call, without an event pass.
TEST_F(PredictorWindowTest, ImagePreviewFollowsTheSessionTarget) {
    registerPredictorWindows(ScreenFactory::shared());
    openProfile(files().fourComponentV3);
    view->showImagePreview();
    ASSERT_TRUE(view->imagePreview);
    auto same = [this] {
        const auto& target = session().targetLab();
        const auto& shown = view->imagePreview->targetLab;
        // An empty target counts as a mismatch, or two empty lists would pass as equal.
        if (shown.size() != target.size() || target.empty()) return false;
        for (std::size_t i = 0; i < target.size(); ++i)
            if (shown[i].L != target[i].LAB[0] || shown[i].a != target[i].LAB[1] || shown[i].b != target[i].LAB[2])
                return false;
        return true;
    };
    EXPECT_TRUE(same());
    view->targetATextField->setText("7");
    view->targetATextFieldDidChange();
    EXPECT_DOUBLE_EQ(view->imagePreview->targetLab[100].a, 7);
    EXPECT_TRUE(same());
    auto* first = view->imagePreview.data();
    view->showImagePreview();
    EXPECT_EQ(view->imagePreview.data(), first);  // one per window
    closeWindowsOf("PredictorImagePreviewViewController");
}

// ---- Outside target files ---------------------------------------------------------------------

class OutsideTargetTest : public PredictorWindowTest {
protected:
    void SetUp() override {
        PredictorWindowTest::SetUp();
        openProfile(files().fourComponentV3);
        const auto ends = view->printableEndPoints();
        // A fatal failure in `SetUp()` makes gtest skip the test body, so no test runs with unset
        // end points.
        ASSERT_TRUE(ends);
        paper = ends->first;
        dmax = ends->second;
        low = std::min(paper.L, dmax.L);
        high = std::max(paper.L, dmax.L);
    }
    // Waits for the linearization model's report and the window's fitting.
    void waitForTarget() {
        ASSERT_TRUE(palomir::testing::processEventsUntil([this] {
            // Results come back through the main queue, so it is drained in each round. The prefix
            // is common to all sources, which lets one wait serve curves and images.
            MainQueue::drain();
            return view->status().rfind("Target loaded from ", 0) == 0;
        }));
    }
    std::pair<double, double> targetRange() const { return lightnessRange(session().targetLab()); }
    // Writes a process file with either list left out when it is null. The name becomes the file
    // name, which the status text repeats.
    std::filesystem::path vdn(const std::string& name, std::optional<std::vector<CIELab>> target,
                              std::optional<std::vector<CIELab>> smoothed) {
        VDNProcessFile file;
        file.processName = name;
        file.correctionCurveType = "positive";
        file.targetCIELab = std::move(target);
        file.smoothedMeasurements = std::move(smoothed);
        const auto path = dir / (name + ".vdn");
        writeFileAtomically(path, *file.jsonData());
        return path;
    }
    // An .acv of `count` curves, each the straight line of two points.
    std::filesystem::path acv(const std::string& name, int count) {
        std::string bytes;
        // Writes a 16-bit number with the high byte first, so 255 becomes the bytes 00 ff. The
        // file has 4 bytes of header and 10 for each curve: five curves make 54 bytes.
        auto word = [&](int v) {
            bytes += static_cast<char>((v >> 8) & 0xff);
            bytes += static_cast<char>(v & 0xff);
        };
        word(4);
        word(count);
        for (int c = 0; c < count; ++c) {
            word(2);
            word(0), word(0);
            word(255), word(255);
        }
        const auto path = dir / (name + ".acv");
        writeFileAtomically(path, bytes);
        return path;
    }
    // Makes an even L* ramp from 96 down to 16 with constant a* and b*. With 21 entries the steps
    // are 4: 96, 92, 88 and so on. At least two entries are needed, because n - 1 is the divisor.
    std::vector<CIELab> ramp(double a, double b, int n = 21) {
        std::vector<CIELab> out;
        for (int i = 0; i < n; ++i) out.emplace_back(96 - i * 80.0 / (n - 1), a, b);
        return out;
    }

    palomir::testing::TempDir dir;
    CIELab paper, dmax;
    double low = 0, high = 0;
};

TEST_F(OutsideTargetTest, ProcessFilesGiveTheirTargetElseTheirSmoothedMeasurements) {
    struct Case {
        const char* name;
        std::optional<std::vector<CIELab>> target, smoothed;
        std::string status;
        // The a* expected in the text field. Zero marks the case that is refused, which also gets
        // no scripted alert answer.
        double a;
    };
    const Case cases[] = {
        {"Target", ramp(3, 4), ramp(-5, -6), "Target loaded from Target.vdn — Ready to calculate prediction", 3},
        {"Smoothed", std::nullopt, ramp(-5, -6), "Target loaded from Smoothed.vdn — Ready to calculate prediction", -5},
        {"Single", std::vector<CIELab>{{50, 1, 1}}, ramp(-5, -6), ".vdn file contains no soft-proof target values", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Status and field are reset so that a result left by the case before cannot satisfy this
        // one.
        view->setStatus("");
        view->targetATextField->setText("0");
        if (c.a != 0) alerts->enqueueButton("Normalize to Printable Range");
        view->loadExternalTargetFile(vdn(c.name, c.target, c.smoothed));
        EXPECT_EQ(view->status(), c.status);
        EXPECT_EQ(view->targetATextField->text().toDouble(), c.a);
    }
    // Both scripted answers were used, so each of the two good files asked about its range.
    EXPECT_EQ(alerts->pendingResponses(), 0u);
}

TEST_F(OutsideTargetTest, PhotoshopCurvesNeedRGBOrGreyAndApplyNormalizedWithoutAsking) {
    // The curve count is checked while loading, so the refusal can be read without waiting.
    view->loadExternalTargetFile(acv("CMYK", 6));
    EXPECT_EQ(view->status(), "Only RGB and grey curves are supported (got 6 channels)");

    // A composite alone is a grey target.
    for (int count : {1, 2}) {
        view->loadExternalTargetFile(acv("Grey" + std::to_string(count), count));
        waitForTarget();
        EXPECT_EQ(view->status(), "Target loaded from Photoshop curve — Ready to calculate prediction") << count;
        for (const auto& e : session().targetLab()) {
            EXPECT_NEAR(e.LAB[1], 0, 0.05);
            EXPECT_NEAR(e.LAB[2], 0, 0.05);
        }
    }

    view->loadExternalTargetFile(acv("Identity", 5));
    waitForTarget();
    EXPECT_EQ(view->status(), "Target loaded from Photoshop curve — Ready to calculate prediction");
    // No answer was scripted and no alert came up: curve targets are fitted without the question
    // that process files and images ask.
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(view->targetRangeModeControl->selectedSegment(), 0);
    const auto [lo, hi] = targetRange();
    // An identity curve spans the full tone scale, and after the fit its ends have to meet both
    // ends of the printable range.
    EXPECT_NEAR(lo, low, 1e-6);
    EXPECT_NEAR(hi, high, 1e-6);
    // Grey stays grey: sRGB greys have a*, b* of (about) 0.
    for (const auto& e : session().targetLab()) {
        EXPECT_NEAR(e.LAB[1], 0, 0.05);
        EXPECT_NEAR(e.LAB[2], 0, 0.05);
    }
}

TEST_F(OutsideTargetTest, ImageColoursEndInThePapersAndDmaxsColour) {
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Falls from 250 in the first column to 10 in the last. Green and blue trail by 12 and
            // 30 and stop at 0, so the darkest column is (10, 0, 0).
            const int v = 250 - x * 240 / (image.width() - 1);
            image.setPixel(x, y, qRgb(v, std::max(0, v - 12), std::max(0, v - 30)));  // warm greys
        }
    const auto png = dir / "warm.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    // One answer for the file load and one for the same picture dropped on the panel later.
    alerts->enqueueButton("Normalize to Printable Range");
    alerts->enqueueButton("Normalize to Printable Range");
    view->loadExternalTargetFile(png);
    waitForTarget();
    EXPECT_EQ(view->status(), "Target loaded from image colors — Ready to calculate prediction");
    const auto& target = session().targetLab();
    ASSERT_EQ(target.size(), 256u);
    // Finds an entry by its L*, so the check does not rely on the target's order. If none matches,
    // the failure is recorded and the first entry returned, which lets the test go on.
    auto at = [&](double l) {
        for (const auto& e : target)
            if (std::abs(e.LAB[0] - l) < 1e-6) return e;
        ADD_FAILURE() << "no entry at L* " << l;
        return target.front();
    };
    // The picture is tinted all the way through, but at the ends of the range the target must take
    // the colour of the bare paper and of the darkest ink.
    EXPECT_NEAR(at(high).LAB[1], paper.a, 1e-9);
    EXPECT_NEAR(at(high).LAB[2], paper.b, 1e-9);
    EXPECT_NEAR(at(low).LAB[1], dmax.a, 1e-9);
    EXPECT_NEAR(at(low).LAB[2], dmax.b, 1e-9);
    const auto& middle = target[128].LAB;
    // The a* field shows entry 128 in its shortest form, so the text is compared with that
    // formatting and not with a rounded number.
    EXPECT_EQ(view->targetATextField->text().toStdString(), formatShortest(middle[1]));

    // The same picture dropped on the embedded panel loads under the name "image".
    view->colorMatchingImageDidChange(png);
    // This text is set before the call returns and replaces the earlier success message, so the
    // wait below cannot end on the old one.
    EXPECT_EQ(view->status(), "Sampling dominant colors from image…");
    waitForTarget();
    EXPECT_EQ(view->status(), "Target loaded from image colors — Ready to calculate prediction");

    view->loadExternalTargetFile(dir / "missing.png");
    EXPECT_EQ(view->status(), "Could not read image file");
}

// ---- Quad Curve panel ---------------------------------------------------------------------------

TEST_F(PredictorWindowTest, QuadCurvePanelFollowsTheLastOpenerOfTwoWindows) {
    // Declared before the second window, so they are destroyed after it and its work always has an
    // executor to go to.
    session_testing::ManualExecutor otherBuilds, otherUtility;
    PredictorViewController other(SessionExecutors{otherBuilds.submit(), otherUtility.submit()});
    openProfile(files().fourComponentV3);
    panels->enqueueOpenResponse({files().fourComponentV3});
    other.openV3Profile();
    // Runs the second window's own queue, as `settle()` in this fixture works on the first
    // window's.
    settleSession(otherBuilds);
    other.targetATextField->setText("12");
    other.targetATextFieldDidChange();
    QCoreApplication::processEvents();
    settleSession(otherBuilds);
    ASSERT_FALSE(other.session->quadCurve().empty());
    // Both windows loaded the same profile, so a* 12 is what sets them apart. If their curves were
    // equal, the panel checks below could not tell whose it shows.
    ASSERT_NE(other.session->quadCurve(), session().quadCurve());

    auto& panel = QuadGraphPanelWindowController::shared();
    view->showQuadGraphPanel();
    EXPECT_EQ(panel.graph()->quadCurve, session().quadCurve());
    other.showQuadGraphPanel();
    EXPECT_EQ(panel.graph()->quadCurve, other.session->quadCurve());

    // A prediction of the first window leaves the panel on the last opener's curves.
    view->targetBTextField->setText("-8");
    view->targetBTextFieldDidChange();
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(panel.graph()->quadCurve, other.session->quadCurve());
    panel.move(panel.pos() + QPoint(40, 30));
    EXPECT_TRUE(Settings::shared().getString("PredictorQuadGraphPanel"));  // where the next launch puts it
    panel.hide();
}

}  // namespace
}  // namespace palomir::predictor_ui_testing
