// The predictor's target on the sheet, chart pages from the profile-creation window, and
// Calibration Mode, on a real window with the factory installed.

#include "printlayout/rip/test_support/rip_side_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/segmented_control.h"
#include "platform/ui/testing/scripted_print_panel.h"
#include "platform/ui/window_opener.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/testing/recording_sheet_layout_domain.h"
#include "printlayout/window/test_chart_recognition.h"
#include "sheet/image_editor_intake.h"

namespace palomir {
namespace {

// The call returns a pointer nobody needs; what counts is that it runs during static
// initialization, so GoogleTest knows the environment before any test starts. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Neutral values whose L climbs from 0 in steps of 100/count and stops one step short of 100:
// ramp(4) gives 0, 25, 50, 75. Different counts give different vectors, so an equality check tells
// which target arrived.
std::vector<CIELab> ramp(std::size_t count) {
    std::vector<CIELab> values;
    for (std::size_t i = 0; i < count; ++i) values.emplace_back(100.0 * double(i) / double(count), 0, 0);
    return values;
}

class PredictorTargetsTest : public testing::RipSideTest {
protected:
    void SetUp() override {
        RipSideTest::SetUp();
        // The factory has to be in place before openLayout() runs, because window() looks for the
        // domain it makes.
        installSheetLayoutPLMDomainFactory(ctx);
    }
    // The broker's session and the chart recognition are shared by the whole process, so both are
    // cleared here; otherwise one test's target or recognizer could leak into the next.
    void TearDown() override {
        PredictorQuadBroker::shared().setSession(nullptr);
        installTestChartRecognition({});
        RipSideTest::TearDown();
    }
    // Keeps the window in layout, which document() and setMode() dereference unchecked, so a test
    // calls this or sets layout itself first. Null means that no window opened or that its domain
    // is of another type.
    SheetLayoutPLMDomain* window() {
        layout = openLayout();
        return layout ? dynamic_cast<SheetLayoutPLMDomain*>(layout->domain()) : nullptr;
    }
    // The tests only read through this reference; changes to the sheet go through
    // modifyDocument().
    SheetDocument& document() const { return const_cast<SheetDocument&>(layout->sheetView().document()); }
    // Writes the mode into the document directly, unlike applyOutputMode(), which the calibration
    // test uses to leave the mode as a user would.
    void setMode(SheetOutputMode mode) {
        layout->sheetView().modifyDocument([&](SheetDocument& d) { d.layout.outputMode = mode; });
    }

    SheetLayoutViewController* layout = nullptr;
};

// An image editor as the window's RIP side sees one.
class FakeEditor : public QWidget, public ImageEditorIntake {
public:
    // Left empty because no test here looks at openings; only pushes through setRamps() are
    // recorded.
    void prepareForOpening(Image, ImageEdits, std::optional<SoftProofRamps>,
                           std::function<void(const ImageEdits&)>) override {}
    void setRamps(std::optional<SoftProofRamps> r) override { ramps.push_back(std::move(r)); }
    // One entry for each setRamps() call, in order and with nullopt included, so the size counts
    // the pushes.
    std::vector<std::optional<SoftProofRamps>> ramps;
};

// A target comes in by two roads: refreshPredictorTarget() pulls it from the broker's session, and
// the notification carries one itself. The test follows both as far as the visible editor.
TEST_F(PredictorTargetsTest, ThePredictorsTargetBecomesTheSoftProofInQtrPositiveOnly) {
    SheetLayoutPLMDomain* domain = window();
    ASSERT_TRUE(domain);
    FakeEditor editor;
    layout->setEditorWindowController(&editor);
    // Both callbacks drop the function they are handed, so work the session passes to them never
    // runs and the only target is the one set by hand below.
    auto session = HybridPredictorSession::create({[](std::function<void()>) {}, [](std::function<void()>) {}});
    PredictorQuadBroker::shared().setSession(session);

    // An empty target changes nothing at all.
    layout->refreshPredictorTarget();
    EXPECT_TRUE(domain->latestPredictorTarget().empty());

    session->setTargetLab({simdCIELab(CIELab(90, 1, 2)), simdCIELab(CIELab(10, 0, 0))});
    setMode(SheetOutputMode::negativeFilm);
    layout->refreshPredictorTarget();
    EXPECT_EQ(domain->latestPredictorTarget().size(), 2u);
    EXPECT_FALSE(document().defaultProfile);  // stored only

    setMode(SheetOutputMode::qtrPositive);
    layout->refreshPredictorTarget();
    ASSERT_TRUE(document().defaultProfile && document().defaultProfile->ramps);
    EXPECT_EQ(document().defaultProfile->ramps->target, domain->latestPredictorTarget());
    EXPECT_TRUE(editor.ramps.empty()) << "a hidden editor is not open";

    editor.show();
    // The posted target has three values while the session still holds two, so the sizes tell the
    // sources apart: the post brings 3, and the refresh after it goes back to the session and
    // brings 2.
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification, ramp(3));
    ASSERT_EQ(editor.ramps.size(), 1u);
    ASSERT_TRUE(editor.ramps[0]);
    EXPECT_EQ(editor.ramps[0]->target, ramp(3));
    layout->refreshPredictorTarget();
    ASSERT_EQ(editor.ramps.size(), 2u);
    EXPECT_EQ(editor.ramps[1]->target.size(), 2u);
}

// The same file is placed once before the request, because the caption has to land on both
// placements and not just on the new one.
TEST_F(PredictorTargetsTest, AChartPageArrivesThroughTheIntakeWithSwatchAndCaptions) {
    const auto chart = image("Page 1.tif");
    SheetLayoutViewController* opened = openLayout({chart});  // an earlier placement of the same file
    ASSERT_TRUE(opened);
    // This must find the window opened above rather than make a second one, which the pointer
    // comparison below checks.
    Screen* screen = WindowOpener::shared().showOrCreate("PrintLayoutScene", "SheetLayoutViewController",
                                                         "SheetLayoutViewController");
    auto* intake = dynamic_cast<PredictorPrintLayoutIntake*>(screen);
    ASSERT_TRUE(intake);
    // Set by hand, since window() would call openLayout() again.
    layout = opened;
    ASSERT_EQ(static_cast<void*>(screen), static_cast<void*>(opened));
    auto* domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
    ASSERT_TRUE(domain);

    // The swatch needs exactly 256 values; targetSwatchBitmap() returns nullopt for any other
    // count.
    ChartPageRequest request{chart, ramp(256), "Warm_NT", ChartPageCaption{"Warm", "Warm_NT", 2, "Palomir"}};
    EXPECT_TRUE(intake->addChartPage(request));
    // The page may land only after events have run, so the test waits for two images, the earlier
    // placement and the new one, before it reads the document.
    testing::processEventsUntil([&] { return document().images.size() == 2; });
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::qtrPositive);
    EXPECT_EQ(domain->qtrProfileName(), "Warm_NT");
    EXPECT_TRUE(domain->curveNameKnown());
    EXPECT_EQ(domain->latestPredictorTarget(), ramp(256));
    ASSERT_TRUE(document().defaultProfile);
    EXPECT_EQ(document().defaultProfile->name, "Warm_NT");
    // Overrides are keyed by the file's path, so both placements of the chart share one swatch.
    const auto& overrides = layout->sheetView().proofOverrideImages();
    ASSERT_EQ(overrides.count(chart.string()), 1u);
    EXPECT_EQ(overrides.at(chart.string()).width(), 1536);
    ASSERT_EQ(document().images.size(), 2u);
    for (const PlacedImage& placed : document().images) {
        ASSERT_TRUE(placed.chartCaption);
        EXPECT_EQ(placed.chartCaption->title, "Warm");
        EXPECT_EQ(placed.chartCaption->page, 2);
    }

    // 255 values: no swatch, the page still placed.
    const auto other = image("Page 2.tif");
    EXPECT_TRUE(intake->addChartPage(ChartPageRequest{other, ramp(255), "Warm_NT", std::nullopt}));
    EXPECT_EQ(layout->sheetView().proofOverrideImages().count(other.string()), 0u);
}

TEST_F(PredictorTargetsTest, AWindowWithAnotherRIPSideTakesNoChartPage) {
    // Replaces the factory that SetUp() installed before the window opens, so the window gets a
    // domain that is no SheetLayoutPLMDomain. addChartPage() must then answer false.
    SheetLayoutViewController::domainFactory = [](SheetLayoutHost&) {
        return std::make_unique<testing::RecordingSheetLayoutDomain>();
    };
    layout = openLayout();
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->addChartPage(ChartPageRequest{image("x.tif"), ramp(256), "X", std::nullopt}));
    layout->refreshPredictorTarget();  // nothing to refresh, nothing happens
}

TEST_F(PredictorTargetsTest, CalibrationModeStashesAndGivesBackTheFilmExtras) {
    SheetLayoutPLMDomain* domain = window();
    ASSERT_TRUE(domain);
    setMode(SheetOutputMode::qtrPositive);
    // Border, marks and colour mode all start away from the values Calibration Mode sets, so a
    // restore that did nothing would fail the checks below.
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.pixelColorMode = PixelColorMode::printerManagedRGB;
        d.layout.borderInches = 0.5;
        d.layout.showRegistrationMarks = true;
        d.layout.showProfileLabels = false;
    });
    layout->sheetView().setPreviewMode(SheetPreviewMode::finalSoftProof);
    SegmentedControl* preview = layout->viewOptions().previewModeSegmentedControl();
    ASSERT_TRUE(preview);

    // The second round shows that a full cycle leaves nothing behind: a stale stash or a
    // half-restored document would make the second round give back wrong values.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        domain->setCalibrationMode(true);
        // A second call must not stash again. The document now holds border 0 and no marks, and
        // saving those would lose the 0.5 and the marks for good.
        domain->setCalibrationMode(true);  // twice changes nothing
        EXPECT_TRUE(document().layout.ripCalibration);
        EXPECT_EQ(document().layout.pixelColorMode, PixelColorMode::unmanagedDeviceRGB);
        EXPECT_EQ(document().layout.borderInches, 0);
        EXPECT_FALSE(document().layout.showRegistrationMarks);
        EXPECT_EQ(layout->sheetView().previewMode(), SheetPreviewMode::original);
        // Only the first segment stays enabled, so the preview cannot be switched to a soft proof
        // while the mode is on.
        for (int s = 0; s < preview->segmentCount(); ++s) EXPECT_EQ(preview->isSegmentEnabled(s), s == 0) << s;
        EXPECT_FALSE(layout->viewOptions().blackBordersCheckbox()->isEnabled());
        EXPECT_TRUE(layout->imageList().rowProfileControlsHidden());
        EXPECT_EQ(layout->statusLabel()->text().toStdString().find("CALIBRATION MODE") != std::string::npos, true);

        domain->setCalibrationMode(false);
        EXPECT_FALSE(document().layout.ripCalibration);
        EXPECT_EQ(document().layout.pixelColorMode, PixelColorMode::printerManagedRGB);
        EXPECT_EQ(document().layout.borderInches, 0.5);
        EXPECT_TRUE(document().layout.showRegistrationMarks);
        // The controls must come back along with the document, or they would show calibration
        // values for a restored sheet.
        EXPECT_TRUE(layout->viewOptions().blackBordersCheckbox()->isEnabled());
        EXPECT_TRUE(layout->viewOptions().blackBordersCheckbox()->isChecked());
        EXPECT_TRUE(layout->viewOptions().registrationMarksCheckbox()->isChecked());
        EXPECT_FALSE(layout->viewOptions().perImageLabelsCheckbox()->isChecked());
        // The stash has to be empty after it is given back, so that the next entry saves fresh
        // values.
        EXPECT_FALSE(domain->stashedPrintExtras());
    }

    // Leaving for positive output ends the mode; with nothing saved the path is grayscale.
    domain->setCalibrationMode(true);
    layout->applyOutputMode(SheetOutputMode::positivePrint);
    EXPECT_FALSE(document().layout.ripCalibration);
    EXPECT_EQ(document().layout.pixelColorMode, PixelColorMode::printerManagedRGB);
    // Sets the flag alone, without setCalibrationMode(true), so there is no stash when the mode is
    // turned off and the grayGamma22 fallback shows.
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.ripCalibration = true; });
    domain->setCalibrationMode(false);
    EXPECT_EQ(document().layout.pixelColorMode, PixelColorMode::grayGamma22);
}

TEST_F(PredictorTargetsTest, AnInkSeparationTargetTurnsCalibrationModeOn) {
    // Recognition goes by name prefix alone, so the files below need no contents; targets 7 and 8
    // match and a.tif does not.
    installTestChartRecognition(
        {{}, [](const std::string& name) { return name.starts_with("Ink Separation Target"); }});
    SheetLayoutPLMDomain* domain = window();
    ASSERT_TRUE(domain);
    setMode(SheetOutputMode::negativeFilm);
    // An ordinary file comes first and two targets follow: one target among the added files is
    // enough, and the status line names the first match, 7 and not 8.
    const std::vector<URL> urls{URL::fileURL(folder / "a.tif"), URL::fileURL(folder / "Ink Separation Target 7.tif"),
                                URL::fileURL(folder / "Ink Separation Target 8.tif")};
    domain->applyAutoSettingsForAddedImages(urls);
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::qtrPositive);
    EXPECT_TRUE(document().layout.ripCalibration);
    EXPECT_EQ(layout->statusLabel()->text().toStdString(),
              "\u201cInk Separation Target 7\u201d is an ink-separation target \u2014 Calibration Mode on (unmanaged; "
              "prints in the RIP's calibration mode with no curve)");

    // While the mode is on, added images change no mode.
    setMode(SheetOutputMode::negativeFilm);
    domain->applyAutoSettingsForAddedImages(urls);
    EXPECT_EQ(document().layout.outputMode, SheetOutputMode::negativeFilm);
    domain->setCalibrationMode(false);
    domain->applyAutoSettingsForAddedImages({URL::fileURL(folder / "a.tif")});
    EXPECT_FALSE(document().layout.ripCalibration);
}

// The click runs the whole road through two scripted services: the file panel answers with the
// target, and the print panel records its request and cancels. Both answers must be queued before
// the click.
TEST_F(PredictorTargetsTest, PrintTargetUnmanagedAsksForATargetAndPrintsIt) {
    testing::InstalledFilePanelService files;
    testing::Installed<testing::ScriptedPrintPanel, PrintPanelService> panel;
    const auto target = image("Ink Separation Target 3.tif", 120, 80, 90, true);
    files->enqueueOpenResponse({target});
    panel->cancel();
    layout = openLayout();
    ASSERT_TRUE(layout);
    ASSERT_TRUE(layout->printRoad().unmanagedTargetPrintButton());
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false while
    // its window is not on screen.
    EXPECT_FALSE(layout->printRoad().unmanagedTargetPrintButton()->isHidden());
    layout->printRoad().unmanagedTargetPrintButton()->click();
    ASSERT_EQ(files->openRequests().size(), 1u);
    EXPECT_EQ(files->openRequests()[0].allowedExtensions, (std::vector<std::string>{"tif", "tiff", "png"}));
    ASSERT_EQ(panel->requests().size(), 1u);  // the chosen target reached the print panel
    // A scale of 1 prints the target at its own size, not fitted to the page.
    EXPECT_EQ(panel->requests()[0].ticket.scalingFactor, 1);
}

}  // namespace
}  // namespace palomir
