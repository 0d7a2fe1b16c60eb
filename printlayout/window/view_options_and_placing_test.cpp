/*
 * Drives a whole print layout window through its controls and checks what reaches the sheet
 * document, the stored settings and the undo history. The fixture swaps the file panel service for
 * a fake and clears the placement settings around each test, since both are shared by the process.
 * Tests open a layout, click, type or send actions as a user would, then compare the document,
 * often against a copy of its images taken beforehand. Alerts and panels get their answers queued
 * before the action that brings them up.
 */
#include "printlayout/window/test_support/print_layout_fixture.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "platform/foundation/settings.h"
#include "platform/graphics/vips_support.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/undo_manager.h"
#include "printlayout/window/arrow_stepper.h"
#include "printlayout/window/new_image_placement_panel.h"
#include "printlayout/window/selection_fields_panel.h"
#include "sheet/new_image_placement_preference.h"
#include "sheet/sheet_image_extensions.h"

namespace palomir {
namespace {

// The initialiser runs before main, which registers the environment ahead of the first test;
// GoogleTest takes ownership of the object. The variable exists for that side effect and is not
// read.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

class ViewOptionsTest : public testing::PrintLayoutTest {
protected:
    // The base fixture is set up first. The keys are removed so that a mode or resolution stored
    // by an earlier test cannot decide what this one sees, and the current panel service is kept
    // so that TearDown can put it back.
    void SetUp() override {
        PrintLayoutTest::SetUp();
        Settings::shared().remove(NewImagePlacementPreference::modeKey);
        Settings::shared().remove(NewImagePlacementPreference::fixedPPIKey);
        savedPanels_ = FilePanelService::currentShared();
        FilePanelService::setCurrent(panels);
    }
    // Undoes SetUp in reverse, with the base fixture last, so that the fake panels and the stored
    // placement do not outlast the test.
    void TearDown() override {
        FilePanelService::setCurrent(savedPanels_);
        Settings::shared().remove(NewImagePlacementPreference::modeKey);
        Settings::shared().remove(NewImagePlacementPreference::fixedPPIKey);
        PrintLayoutTest::TearDown();
    }

    static UndoManager& undo(SheetLayoutViewController& layout) { return *UndoManager::of(&layout); }
    // A click takes the user's path, through the signal to the connected handler, so the wiring is
    // tested along with the handler.
    static void choose(SegmentedControl* control, int segment) { control->button(segment)->click(); }
    // Selecting everything first makes the keys replace the old text instead of adding to it;
    // Return then commits the field.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
    // sent by hand. The cast relies on the items standing in the order of the enum's values.
    static void choosePlacement(SheetLayoutViewController& layout, NewImagePlacementMode mode) {
        layout.placement().newImagePlacementPopUp()->setCurrentIndex(static_cast<int>(mode));
        emit layout.placement().newImagePlacementPopUp()->activated(static_cast<int>(mode));
    }

    // GoogleTest builds a new fixture object for each test, so the queued responses and recorded
    // requests start empty every time.
    std::shared_ptr<testing::FakeFilePanelService> panels = std::make_shared<testing::FakeFilePanelService>();

private:
    std::shared_ptr<FilePanelService> savedPanels_;
};

// Follows one sheet from film to positive output and back, so the order of the steps matters:
// later checks build on the mode and the boxes left by earlier ones.
TEST_F(ViewOptionsTest, OutputPreviewBorderAndUnitsFollowTheirControls) {
    VarnelFeatureSet::current().negativeDomain = true;
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    // A reference, not a copy: each check below reads the sheet as the last click left it.
    const SheetDocument& sheet = layout->sheetView().document();

    // Without the QuadToneRIP integration the output-mode control changes nothing.
    VarnelFeatureSet::current().qtrIntegration = false;
    const SheetOutputMode before = sheet.layout.outputMode;
    // Picks the segment that does not match the current mode. Choosing the current one would leave
    // the mode unchanged even if the feature check were gone.
    choose(layout->viewOptions().outputModeControl(), before == SheetOutputMode::negativeFilm ? 0 : 1);
    EXPECT_EQ(sheet.layout.outputMode, before);
    VarnelFeatureSet::current().qtrIntegration = true;
    choose(layout->viewOptions().outputModeControl(), 0);
    EXPECT_EQ(sheet.layout.outputMode, SheetOutputMode::qtrPositive);

    // In a positive output the negative previews show the original.
    SegmentedControl* preview = layout->viewOptions().previewModeSegmentedControl();
    ASSERT_EQ(preview->segmentCount(), 4);
    for (int segment : {1, 2}) {
        // Starting from the soft proof makes the result telling: the view reads original
        // afterwards because the handler set it, not because it was there already.
        layout->sheetView().setPreviewMode(SheetPreviewMode::finalSoftProof);
        preview->setSelectedSegment(segment);
        // refreshPreviewModeAvailability turns these two segments off for a positive output, so
        // the handler is called directly to test its own fallback to the original.
        layout->viewOptions().previewModeChanged(preview);
        EXPECT_EQ(layout->sheetView().previewMode(), SheetPreviewMode::original) << segment;
    }
    choose(layout->viewOptions().outputModeControl(), 1);
    ASSERT_EQ(sheet.layout.outputMode, SheetOutputMode::negativeFilm);
    // The same segment that fell back to the original above now gives the negative, since the
    // sheet is film again.
    preview->setSelectedSegment(1);
    layout->viewOptions().previewModeChanged(preview);
    EXPECT_EQ(layout->sheetView().previewMode(), SheetPreviewMode::negative);

    layout->viewOptions().blackBordersCheckbox()->click();
    EXPECT_EQ(sheet.layout.borderInches, 0.25);
    layout->viewOptions().registrationMarksCheckbox()->click();
    EXPECT_TRUE(sheet.layout.showRegistrationMarks);
    // A positive output takes the film extras away, and the boxes say so; they come back with the film.
    choose(layout->viewOptions().outputModeControl(), 0);
    EXPECT_FALSE(layout->viewOptions().blackBordersCheckbox()->isChecked());
    EXPECT_FALSE(layout->viewOptions().registrationMarksCheckbox()->isChecked());
    choose(layout->viewOptions().outputModeControl(), 1);
    EXPECT_TRUE(layout->viewOptions().blackBordersCheckbox()->isChecked());
    EXPECT_TRUE(layout->viewOptions().registrationMarksCheckbox()->isChecked());
    layout->viewOptions().blackBordersCheckbox()->click();
    EXPECT_EQ(sheet.layout.borderInches, 0);

    choose(layout->viewOptions().zoomModeControl(), 2);
    EXPECT_EQ(layout->sheetView().zoomMode(), SheetZoomMode::actualPixels);
    choose(layout->viewOptions().zoomModeControl(), 1);
    EXPECT_EQ(layout->sheetView().zoomMode(), SheetZoomMode::printSize);

    // Units refill the selection's fields at once.
    layout->sheetView().selectAllImages();
    const double inches = layout->selectionFields().widthField()->text().toDouble();
    ASSERT_GT(inches, 0);
    choose(layout->viewOptions().unitsControl(), 1);
    EXPECT_EQ(layout->sheetView().units(), SheetUnits::metric);
    // Both numbers are read from displayed text, so rounding counts: an error of 0.005 in the
    // inches grows to about 0.013 in centimetres, and the second text adds its own. Hence the
    // wider tolerance than on the way back.
    EXPECT_NEAR(layout->selectionFields().widthField()->text().toDouble(), inches * 2.54, 0.02);
    choose(layout->viewOptions().unitsControl(), 0);
    EXPECT_NEAR(layout->selectionFields().widthField()->text().toDouble(), inches, 0.005);
}

// The three images cover three cases: a is selected without a profile of its own, b is selected
// with one, c is not selected. Only b may change while it is selected; the defaults change once
// nothing is.
TEST_F(ViewOptionsTest, ProcessKindChangesOwnProfilesWithOneStepElseTheDefaults) {
    VarnelFeatureSet::current().negativeDomain = true;
    SheetLayoutViewController* layout = openLayout({image("a.tif"), image("b.tif"), image("c.tif")});
    ASSERT_TRUE(layout);
    SheetView& view = layout->sheetView();
    TileProfile own;
    own.name = "Own";
    own.processKind = ProcessKind::negative;
    view.modifyDocument([&](SheetDocument& d) {
        d.images[1].profile = own;
        d.defaultProcessKind = ProcessKind::negative;
        d.defaultProfile = TileProfile{};
        // The default profile carries a kind of its own beside defaultProcessKind, so both start
        // as negative and both are checked later.
        d.defaultProfile->processKind = ProcessKind::negative;
    });
    // A copy, so it still holds the state before the change when the undo is compared with it.
    const auto images = view.document().images;
    const std::set<Uuid> selection{images[0].id, images[1].id};
    view.setSelection(selection, images[0].id);
    const std::string stepBefore = undo(*layout).undoActionName();

    choose(layout->viewOptions().processKindControl(), 1);
    EXPECT_EQ(view.document().images[1].profile->processKind, ProcessKind::positive);
    // An image without its own profile is passed over; it is not given one just to hold the new
    // kind.
    EXPECT_FALSE(view.document().images[0].profile);
    EXPECT_EQ(view.document().defaultProcessKind, ProcessKind::negative);
    EXPECT_EQ(undo(*layout).undoActionName(), "Change Process");

    // Clearing the selection first shows that undo brings back the selection and its anchor as
    // well as the images.
    view.setSelection({}, std::nullopt);
    undo(*layout).undo();
    EXPECT_EQ(view.document().images, images);
    EXPECT_EQ(view.selectedIDs(), selection);
    EXPECT_EQ(view.anchorID(), images[0].id);

    // No selection: the sheet's defaults, without a step.
    view.setSelection({}, std::nullopt);
    const std::string stepAfterUndo = undo(*layout).undoActionName();
    choose(layout->viewOptions().processKindControl(), 1);
    EXPECT_EQ(view.document().defaultProcessKind, ProcessKind::positive);
    EXPECT_EQ(view.document().defaultProfile->processKind, ProcessKind::positive);
    EXPECT_EQ(view.document().images, images);
    EXPECT_EQ(undo(*layout).undoActionName(), stepAfterUndo);
    (void)stepBefore;
}

// Walks through three moves: from actual size into a fixed resolution, which resizes; the same
// mode again, which does not; and out to fit to page, which does not either.
TEST_F(ViewOptionsTest, PlacementModeAppliesTheSizeOnlyOnEnteringAFixedSize) {
    SheetLayoutViewController* layout = openLayout({image("a.tif", 600, 400), image("b.tif", 300, 200)});
    ASSERT_TRUE(layout);
    QComboBox* popUp = layout->placement().newImagePlacementPopUp();
    ASSERT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->itemText(0).toStdString(), "Fit to page");
    EXPECT_EQ(popUp->itemText(2).toStdString(), "Fixed resolution\u2026");
    EXPECT_EQ(popUp->currentIndex(), 1);  // nothing stored reads as actual size
    EXPECT_FALSE(popUp->toolTip().isEmpty());
    EXPECT_TRUE(layout->placement().fixedPlacementPPIField()->isHidden());

    // Move an image by hand so that applying the size shows.
    SheetView& view = layout->sheetView();
    view.modifyDocument([](SheetDocument& d) { d.images[0].frame.width *= 0.5; });
    const auto images = view.document().images;
    // Stores the old mode explicitly, so that the next choice is a real change into fixed
    // resolution.
    NewImagePlacementPreference::setMode(NewImagePlacementMode::actualSize);
    const std::string before = undo(*layout).undoActionName();
    choosePlacement(*layout, NewImagePlacementMode::fixedResolution);
    EXPECT_EQ(NewImagePlacementPreference::mode(), NewImagePlacementMode::fixedResolution);
    EXPECT_EQ(undo(*layout).undoActionName(), "Apply Placement Size");
    EXPECT_NE(view.document().images, images);
    EXPECT_FALSE(layout->placement().fixedPlacementPPIField()->isHidden());
    EXPECT_FALSE(layout->placement().fixedPlacementPPIStepper()->isHidden());
    // Undo takes back the sizes but not the stored mode. The next step depends on that: fixed
    // resolution counts as already chosen, so the images keep their undone sizes.
    undo(*layout).undo();
    EXPECT_EQ(view.document().images, images);
    EXPECT_EQ(undo(*layout).undoActionName(), before);

    // Choosing the stored mode again changes nothing.
    choosePlacement(*layout, NewImagePlacementMode::fixedResolution);
    EXPECT_EQ(view.document().images, images);
    EXPECT_EQ(undo(*layout).undoActionName(), before);

    choosePlacement(*layout, NewImagePlacementMode::fitToPage);
    // Reads the raw number, which pins the stored form: fit to page is 0. Renumbering the enum
    // would change the meaning of settings already saved.
    EXPECT_EQ(Settings::shared().getInt(NewImagePlacementPreference::modeKey), 0);
    EXPECT_TRUE(layout->placement().fixedPlacementPPIField()->isHidden());
    EXPECT_TRUE(layout->placement().fixedPlacementPPIStepper()->isHidden());
    EXPECT_EQ(view.document().images, images);
}

// The typed values form a chain: each refused entry falls back to what the entry before it stored,
// so the order of the steps cannot be changed freely.
TEST_F(ViewOptionsTest, FixedResolutionFieldStoresRestoresAndResizes) {
    // Nothing stored and 0 stored both show 360.
    for (std::optional<double> stored : {std::optional<double>(), std::optional<double>(0)}) {
        Settings::shared().remove(NewImagePlacementPreference::fixedPPIKey);
        if (stored) Settings::shared().setDouble(NewImagePlacementPreference::fixedPPIKey, *stored);
        SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
        ASSERT_TRUE(layout);
        // Called directly so that the field and the stepper are filled from the setting written
        // just above.
        layout->placement().configureNewImagePlacementControls();
        EXPECT_EQ(layout->placement().fixedPlacementPPIField()->text().toStdString(), "360");
        EXPECT_EQ(layout->placement().fixedPlacementPPIStepper()->doubleValue(), 360);
    }
    Settings::shared().remove(NewImagePlacementPreference::fixedPPIKey);
    NewImagePlacementPreference::setMode(NewImagePlacementMode::fixedResolution);
    SheetLayoutViewController* layout = openLayout({image("a.tif"), image("b.tif")});
    ASSERT_TRUE(layout);
    layout->placement().configureNewImagePlacementControls();
    QLineEdit* field = layout->placement().fixedPlacementPPIField();
    const auto images = layout->sheetView().document().images;
    const std::string before = undo(*layout).undoActionName();

    type(field, "360");  // the assumed 360: no resize
    EXPECT_EQ(layout->sheetView().document().images, images);
    EXPECT_EQ(undo(*layout).undoActionName(), before);

    // Values from 0 to 1 are raised to 1 when stored, but the field keeps the typed text. The two
    // differ until the next refused entry puts the stored value back, which is why 0 makes the
    // field show 1.
    type(field, "0.5");
    EXPECT_EQ(Settings::shared().getDouble(NewImagePlacementPreference::fixedPPIKey), 1.0);
    EXPECT_EQ(field->text().toStdString(), "0.5");

    type(field, "0");  // stores nothing, shows the stored value again
    EXPECT_EQ(Settings::shared().getDouble(NewImagePlacementPreference::fixedPPIKey), 1.0);
    EXPECT_EQ(field->text().toStdString(), "1");
    type(field, "-5");
    EXPECT_EQ(field->text().toStdString(), "1");
    type(field, "nan");
    EXPECT_EQ(field->text().toStdString(), "1");

    // A new resolution resizes the images as an undoable step: 300 pixels at 300 ppi are one inch,
    // 72 points.
    type(field, "300");
    EXPECT_EQ(Settings::shared().getDouble(NewImagePlacementPreference::fixedPPIKey), 300);
    EXPECT_EQ(undo(*layout).undoActionName(), "Apply Placement Size");
    EXPECT_NEAR(layout->sheetView().document().images[0].frame.width, 300.0 / 300 * 72, 1e-6);

    // The stepper steps by one and keeps the field in step.
    layout->placement().fixedPlacementPPIStepper()->upButton()->click();
    EXPECT_EQ(Settings::shared().getDouble(NewImagePlacementPreference::fixedPPIKey), 301);
    EXPECT_EQ(field->text().toStdString(), "301");
}

// Files that do not decode are named in one alert with their reasons; a file cut short is
// refused, not placed grey where its rows are missing.
TEST_F(ViewOptionsTest, FilesThatDoNotDecodeAreNamedInOneAlert) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    // libvips has to be running before the test calls it itself to write the JPEG.
    ensureImagingStarted();
    const auto good = image("good.tif");
    const auto shortTIFF = image("short.tif", 600, 400);
    // Half the file keeps a readable header, so the damage shows when the rows are decoded and not
    // when the file is opened.
    std::filesystem::resize_file(shortTIFF, std::filesystem::file_size(shortTIFF) / 2);
    const auto shortJPEG = folder / "short.jpg";
    // Noise compresses about equally badly in every row, so a third of the file holds just the
    // upper part of the picture.
    vips::VImage::gaussnoise(900, 600).cast(VIPS_FORMAT_UCHAR).jpegsave(shortJPEG.c_str());
    std::filesystem::resize_file(shortJPEG, std::filesystem::file_size(shortJPEG) / 3);
    const auto text = folder / "notes.tif";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // import reads it.
    std::ofstream(text) << "not an image\n";
    const auto fifo = folder / "pipe.tif";
    // Opening a pipe for reading blocks until something writes to it, and nothing does here. An
    // import that opened it before checking the file's kind would hang instead of reporting it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The answer is queued before the import starts, so that it is ready when the alert comes up.
    alerts->enqueueButton("OK");
    layout->addImagesToSheet({good, shortTIFF, shortJPEG, text, fifo}, false);
    // The alert arrives through the event loop, so the test keeps processing events for up to 60
    // seconds; the assertion stops it before an empty alert list is indexed.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !alerts->alerts().empty(); }, 60000));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, "4 files were not added");
    const std::string unreadable =
        " could not be read as an image; it may be damaged, cut short or of a kind this application does not open.";
    // The lines keep the order in which the files were passed, and the pipe has a reason of its
    // own. good.tif is left out, since it was added.
    EXPECT_EQ(alert.informativeText, "\u201cshort.tif\u201d" + unreadable + "\n\u201cshort.jpg\u201d" + unreadable +
                                         "\n\u201cnotes.tif\u201d" + unreadable +
                                         "\n\u201cpipe.tif\u201d is not a regular file.");
    ASSERT_EQ(layout->sheetView().document().images.size(), 1u);
    EXPECT_EQ(layout->sheetView().document().images[0].sourceURL.path(), good);

    // One file alone is named in the title.
    alerts->enqueueButton("OK");
    layout->addImagesToSheet({text}, false);
    ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() == 2; }, 60000));
    EXPECT_EQ(alerts->alerts()[1].messageText, "\u201cnotes.tif\u201d was not added");
    EXPECT_EQ(alerts->alerts()[1].informativeText, "\u201cnotes.tif\u201d" + unreadable);
}

TEST_F(ViewOptionsTest, AddImagesPanelAndCommandsWithoutSelection) {
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    // An empty response stands for a panel closed without a choice: the request is recorded, but
    // the sheet keeps its one image.
    panels->enqueueOpenResponse({});
    layout->performAction("addImages:", nullptr);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    const OpenPanelRequest& request = panels->openRequests()[0];
    EXPECT_EQ(request.title, "Add images to the sheet");
    EXPECT_TRUE(request.allowsMultipleSelection);
    EXPECT_FALSE(request.canChooseDirectories);
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff", "png", "psd"}));
    EXPECT_EQ(layout->sheetView().document().images.size(), 1u);
    EXPECT_TRUE(sheetImageExtensions().count("gif"));  // a dropped gif is still taken

    // File ▸ Open… runs the same panel.
    const auto b = image("b.tif");
    panels->enqueueOpenResponse({b});
    layout->performAction("openDocument:", nullptr);
    ASSERT_EQ(panels->openRequests().size(), 2u);
    EXPECT_EQ(panels->openRequests()[1].title, "Add images to the sheet");
    ASSERT_EQ(layout->sheetView().document().images.size(), 2u);
    EXPECT_EQ(layout->sheetView().document().images[1].sourceURL.path(), b);

    // The selection is cleared explicitly, so the commands below meet an empty one whatever adding
    // b.tif left selected.
    layout->sheetView().setSelection({}, std::nullopt);
    const auto images = layout->sheetView().document().images;
    const std::string before = undo(*layout).undoActionName();
    // With nothing selected each command must leave no trace, not even an empty undo step, so the
    // images and the name of the next undo are both compared.
    for (const char* action : {"rotateSelectedClockwise:", "duplicateSelected:", "deleteSelected:",
                               "centerInPrintableArea:", "centerHorizontally:", "centerVertically:"})
        layout->performAction(action, nullptr);
    EXPECT_EQ(layout->sheetView().document().images, images);
    EXPECT_EQ(undo(*layout).undoActionName(), before);
}

}  // namespace
}  // namespace palomir
