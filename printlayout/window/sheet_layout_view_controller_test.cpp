/*
 * Drives the layout window the way a user and the rest of the program do, then checks document,
 * controls, menus and undo names. Tests that need a real window open one through the fixture's
 * openLayout; others build a bare controller and call loadViewIfNeeded when the moment of loading
 * matters. A RIP side is supplied by replacing the static domainFactory, which has to happen
 * before the controller asks for its domain. Adding images finishes later, so tests wait for the
 * rows to appear before they look at the sheet. ImageListTest starts each test with the same five
 * images, so that order, selection and rows can be checked by index.
 */
#include "printlayout/window/test_support/print_layout_fixture.h"

#include "printlayout/ticket/media_preset_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <fstream>

#include "platform/foundation/settings.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/undo_manager.h"
#include "printlayout/color/color_path_panel.h"
#include "printlayout/testing/recording_sheet_layout_domain.h"
#include "printlayout/window/selection_fields_panel.h"

namespace palomir {
namespace {

// Initializing this variable registers the environment before main runs, so it is set up ahead of
// the first test. GoogleTest takes ownership of the object; the variable exists only to make the
// call.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using testing::PrintLayoutTest;
using testing::RecordingSheetLayoutDomain;
using testing::windowOf;

// Sends the event straight to the window and returns once it has been handled, so a test needn't
// rely on the desktop to move the focus.
void activate(SheetLayoutViewController& layout) {
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(layout.window(), &event);
}

void deactivate(SheetLayoutViewController& layout) {
    QEvent event(QEvent::WindowDeactivate);
    QApplication::sendEvent(layout.window(), &event);
}

// Lists the names in document order, which lets the reordering tests compare a whole sheet at
// once.
std::vector<std::string> fileNames(const SheetLayoutViewController& layout) {
    std::vector<std::string> names;
    for (const auto& image : layout.sheetView().document().images)
        names.push_back(image.sourceURL.path().filename().string());
    return names;
}

MenuItem* printItem() { return MainMenuModel::shared().item({"File", "Print\u2026"}); }

TEST_F(PrintLayoutTest, OpensOnceWithTheStartUpPreset) {
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    // Showing the window again must give back the same controller, not a second window.
    EXPECT_EQ(SheetLayoutWindowLauncher::showWindow(), layout);
    EXPECT_EQ(layout->sheetView().document().images.size(), 1u);
    EXPECT_EQ(windowOf(*layout)->windowTitle().toStdString(), "Print Layout");
    EXPECT_EQ(layout->typeName(), "SheetLayoutViewController");

    const SheetDocument& sheet = layout->sheetView().document();
    EXPECT_EQ(sheet.layout.outputMode, SheetOutputMode::positivePrint);
    EXPECT_FALSE(sheet.layout.mirrorDefault);
    EXPECT_EQ(sheet.defaultProcessKind, ProcessKind::positive);
    SegmentedControl* preview = layout->viewOptions().previewModeSegmentedControl();
    // Two segments, so previewModeChanged takes its short branch, where segment 1 means the soft
    // proof.
    ASSERT_EQ(preview->segmentCount(), 2);
    EXPECT_EQ(preview->label(0), "Positive");
    EXPECT_EQ(preview->label(1), "Softproof");
    EXPECT_EQ(preview->selectedSegment(), 0);
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             layout->printRoad().addToQueueButton(), layout->colorPath().colorModePopUp(),
             layout->colorPath().colorIntentPopUp(), layout->colorPath().colorBPCCheckbox()}) {
        // Stops at a control that doesn't exist: these have to be built but hidden, which isHidden
        // reports whether or not the window is on screen.
        ASSERT_TRUE(hidden);
        EXPECT_TRUE(hidden->isHidden());
    }
    EXPECT_FALSE(layout->mediaPresets().popUp()->isHidden());
    EXPECT_FALSE(layout->viewOptions().outputModeControl()->isHidden());

    // A closed window is gone with its sheet; its frame is kept.
    QPointer<SheetLayoutViewController> closed(layout);
    // Closing a window with images on its sheet raises an alert, and the answer must be queued
    // beforehand because close() waits for it.
    alerts->enqueueButton("Close");
    windowOf(*layout)->close();
    // The window is deleted through a deferred event; until that is delivered the QPointer would
    // still point to the controller.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(Settings::shared().getString("NSWindow Frame VarnelPrintLayoutWindow"));
    SheetLayoutViewController* fresh = SheetLayoutWindowLauncher::showWindow();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->sheetView().document().images.empty());
}

// Of two modes asked for before loading, only the later may reach the sheet. The RIP side hears of
// one change, not two, and the pending mode is cleared once it has been used.
TEST_F(PrintLayoutTest, AnOutputModeAskedForBeforeLoadingIsAppliedOnce) {
    auto domain = std::make_unique<RecordingSheetLayoutDomain>();
    // The controller will own the domain, so a plain pointer is kept to read its recorded calls.
    RecordingSheetLayoutDomain* rip = domain.get();
    // The factory moves the one prepared domain out, so it can serve a single window; a second
    // would get null.
    SheetLayoutViewController::domainFactory = [&domain](SheetLayoutHost&) { return std::move(domain); };
    SheetLayoutViewController layout;
    layout.applyOutputMode(SheetOutputMode::negativeFilm);
    layout.applyOutputMode(SheetOutputMode::qtrPositive);
    EXPECT_FALSE(layout.isViewLoaded());
    layout.loadViewIfNeeded();
    EXPECT_EQ(layout.sheetView().document().layout.outputMode, SheetOutputMode::qtrPositive);
    EXPECT_FALSE(layout.initialOutputMode());
    EXPECT_EQ(std::count(rip->calls.begin(), rip->calls.end(), "outputModeDidChange"), 1);
    // The RIP side has to be observing before the mode is applied, or it would miss that change.
    EXPECT_EQ(rip->calls.front(), "observeNotifications");
}

// Border, registration marks and the negative previews belong to film: a positive mode clears
// them, and going back to film restores them.
TEST_F(PrintLayoutTest, PositiveModesRememberTheFilmExtras) {
    SheetLayoutViewController layout;
    layout.loadViewIfNeeded();
    SheetView& sheet = layout.sheetView();
    layout.applyOutputMode(SheetOutputMode::negativeFilm);
    sheet.modifyDocument([](SheetDocument& d) {
        d.layout.borderInches = 0.25;
        d.layout.showRegistrationMarks = true;
    });
    sheet.setPreviewMode(SheetPreviewMode::correctedNegative);

    // The mode the sheet has changes nothing at all.
    const int redraws = sheet.redisplayCount();
    layout.applyOutputMode(SheetOutputMode::negativeFilm);
    EXPECT_EQ(sheet.redisplayCount(), redraws);

    struct Step {
        SheetOutputMode mode;
        double border;
        bool marks;
        SheetPreviewMode preview;
    };
    // Two positive modes follow each other on purpose. The second finds the extras already cleared
    // and must not remember those empty values, or the return to film would give 0 and no marks
    // instead of 0.25 and marks.
    const Step steps[] = {{SheetOutputMode::qtrPositive, 0, false, SheetPreviewMode::original},
                          {SheetOutputMode::positivePrint, 0, false, SheetPreviewMode::original},
                          {SheetOutputMode::negativeFilm, 0.25, true, SheetPreviewMode::correctedNegative}};
    for (const Step& step : steps) {
        layout.applyOutputMode(step.mode);
        EXPECT_EQ(sheet.document().layout.borderInches, step.border);
        EXPECT_EQ(sheet.document().layout.showRegistrationMarks, step.marks);
        EXPECT_EQ(sheet.previewMode(), step.preview);
    }

    // Original and soft proof are neither changed nor remembered.
    sheet.modifyDocument([](SheetDocument& d) {
        d.defaultProfile = TileProfile{{0, 100}, "Proofed", ProcessKind::negative, SoftProofRamps{{{20, 1, 2}}, {}}};
    });
    for (SheetPreviewMode preview : {SheetPreviewMode::original, SheetPreviewMode::finalSoftProof}) {
        sheet.setPreviewMode(preview);
        layout.applyOutputMode(SheetOutputMode::qtrPositive);
        EXPECT_EQ(sheet.previewMode(), preview);
        // Set while the output is still positive. Going back to film must leave it alone: the
        // preview before was the original or soft proof, so there is nothing to restore over it.
        sheet.setPreviewMode(SheetPreviewMode::negative);
        layout.applyOutputMode(SheetOutputMode::negativeFilm);
        EXPECT_EQ(sheet.previewMode(), SheetPreviewMode::negative);
    }
}

// The answer is kept for the life of the window, null included. Replacing the factory afterwards
// changes nothing for this window, while the next controller asks the new one, which brings the
// count to 2.
TEST_F(PrintLayoutTest, TheDomainFactoryIsAskedOncePerWindow) {
    int asked = 0;
    SheetLayoutViewController::domainFactory = [&asked](SheetLayoutHost&) {
        ++asked;
        return std::unique_ptr<SheetLayoutDomainIntegrating>();
    };
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(layout->domain());
    SheetLayoutViewController::domainFactory = [&asked](SheetLayoutHost&) {
        ++asked;
        return std::make_unique<RecordingSheetLayoutDomain>();
    };
    EXPECT_FALSE(layout->domain());
    EXPECT_EQ(asked, 1);

    // Without a RIP side the rows hide their profile buttons, later rows too.
    addAndWait(*layout, {image("b.tif")});
    // The second row was made after the missing RIP side was noticed, so hiding the buttons of the
    // existing rows alone wouldn't pass.
    ASSERT_EQ(layout->imageList().rowControllers().size(), 2u);
    for (const auto& [id, row] : layout->imageList().rowControllers())
        EXPECT_TRUE(row->assignProfileButton->isHidden());

    SheetLayoutViewController other;
    other.loadViewIfNeeded();
    EXPECT_TRUE(other.domain());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(other.imageList().rowProfileControlsHidden());
}

// A curve handed over before loading is held back and applied by loadViewIfNeeded. It replaces the
// default profile's name, curve and process kind but keeps the old ramps, and without a name the
// profile is called "Linearization curve".
TEST_F(PrintLayoutTest, AReceivedCurveBecomesTheDefaultProfileAtLoad) {
    SheetLayoutViewController layout;
    SoftProofRamps ramps{{{20, 1, 2}}, {{20, 0, 0}}};
    layout.setCorrectionCurve(std::vector<double>{0, 40, 100});
    layout.applyCorrectionCurveToSheet();  // before loading: kept for later
    layout.setCurveName(std::nullopt);
    // The document can be edited before loading. The old profile is positive, so the negative kind
    // expected below can only come from the curve.
    layout.sheetView().modifyDocument([&](SheetDocument& d) {
        d.defaultProfile = TileProfile{{}, "Old", ProcessKind::positive, ramps};
    });
    layout.loadViewIfNeeded();
    const auto& profile = layout.sheetView().document().defaultProfile;
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, "Linearization curve");
    EXPECT_EQ(profile->curve, (std::vector<double>{0, 40, 100}));
    EXPECT_EQ(profile->processKind, ProcessKind::negative);
    EXPECT_EQ(profile->ramps, ramps);

    SheetLayoutViewController empty;
    empty.loadViewIfNeeded();
    // A curve without points must leave the sheet without a default profile.
    empty.setCorrectionCurve(std::vector<double>{});
    empty.applyCorrectionCurveToSheet();
    EXPECT_FALSE(empty.sheetView().document().defaultProfile);

    // Notes join the status line without a leading separator.
    layout.statusLabel()->clear();
    layout.appendStatusNote("2 images did not fit");
    layout.appendStatusNote("placed at 300 ppi");
    EXPECT_EQ(layout.statusLabel()->text().toStdString(), "2 images did not fit \u00b7 placed at 300 ppi");
}

// One menu item is shared by all layout windows. The active window takes it over with its own
// action, and it returns to the disabled "print:" once the last holder is gone.
TEST_F(PrintLayoutTest, ThePrintItemFollowsTheKeyLayoutWindow) {
    MenuItem* item = printItem();
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->actionName(), "print:");

    auto first = std::make_unique<SheetLayoutViewController>();
    auto second = std::make_unique<SheetLayoutViewController>();
    auto* firstWindow = new ScreenWindow(std::move(first));
    auto* secondWindow = new ScreenWindow(std::move(second));
    // The windows own the controllers now and the unique_ptrs are empty, so they are reached
    // through screen().
    auto& a = *static_cast<SheetLayoutViewController*>(firstWindow->screen());
    auto& b = *static_cast<SheetLayoutViewController*>(secondWindow->screen());
    firstWindow->show();
    secondWindow->show();
    // The second round proves that a window which has lost the item can take it back.
    for (int round = 0; round < 2; ++round) {
        deactivate(b);
        activate(a);
        EXPECT_TRUE(a.printRoad().holdsPrintMenuItem());
        EXPECT_FALSE(b.printRoad().holdsPrintMenuItem());
        EXPECT_EQ(item->actionName(), "printSheet:");
        EXPECT_TRUE(item->isEnabled());
        deactivate(a);
        activate(b);
        EXPECT_TRUE(b.printRoad().holdsPrintMenuItem());
        EXPECT_FALSE(a.printRoad().holdsPrintMenuItem());
    }
    // The second window holds the item at this point, so deleting it must also clear the action,
    // or the menu would call into a dead controller.
    delete firstWindow;
    delete secondWindow;
    EXPECT_EQ(item->actionName(), "print:");
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->action());
}

TEST_F(PrintLayoutTest, TheWindowMenuAndOpenReachTheLayout) {
    MenuItem* windowItem = MainMenuModel::shared().item({"Window", "Print Layout"});
    ASSERT_TRUE(windowItem);
    windowItem->perform();
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->screen()->typeName(), "SheetLayoutViewController");
    // With the window open, the menu item brings no second one.
    windowItem->perform();
    EXPECT_EQ(WindowRegistry::shared().windows().size(), 1u);

    Menu* file = MainMenuModel::shared().menu({"File"});
    ASSERT_TRUE(file);
    // "Open…" must stand directly before "Open Recent".
    EXPECT_EQ(file->indexOfItem("Open\u2026") + 1, file->indexOfItem("Open Recent"));
    MenuItem* open = file->item("Open\u2026");
    EXPECT_EQ(open->actionName(), "openDocument:");
    EXPECT_EQ(open->keyEquivalent(), "Ctrl+O");
    auto* layout = static_cast<SheetLayoutViewController*>(windows[0]->screen());
    layout->imageList().imageQueueTableView()->setFocus();
    // The action is looked up from the given widget outwards: the list lies inside the layout and
    // finds a target, a widget of no window finds none.
    EXPECT_TRUE(targetForAction("openDocument:", layout->imageList().imageQueueTableView()));
    QWidget elsewhere;
    EXPECT_FALSE(targetForAction("openDocument:", &elsewhere));
}

TEST_F(PrintLayoutTest, HandOversAddImagesAndOpenProfiles) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    // Going through Screen* hides the concrete type, as it is for a caller that only holds a
    // screen, so the dynamic_cast must find the interface at run time.
    auto* files = dynamic_cast<PLMExternalFileOpening*>(static_cast<Screen*>(layout));
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->acceptedFileExtensions().count("cube"));
    // The upper-case extension is deliberate: matching must ignore case.
    EXPECT_TRUE(files->openExternalFile(image("A.TIF")));
    EXPECT_TRUE(files->openExternalFile(folder / "warm.cube"));
    // The images arrive later, hence the wait. The count is 1 and not 2 because the .cube file is
    // a profile and gives no row.
    EXPECT_TRUE(testing::processEventsUntil([&] { return layout->imageList().rowControllers().size() == 1; }));
    EXPECT_EQ(fileNames(*layout), std::vector<std::string>{"A.TIF"});

    auto* segue = dynamic_cast<PrintLayoutSegueTarget*>(static_cast<Screen*>(layout));
    ASSERT_TRUE(segue);
    segue->applyQtrPositiveOutputMode();
    EXPECT_EQ(layout->sheetView().document().layout.outputMode, SheetOutputMode::qtrPositive);
    EXPECT_EQ(segue->calibrationModeCheckbox(), static_cast<QAbstractButton*>(layout->calibrationModeCheckbox()));
}

// Five images, a.tif to e.tif, on an open sheet. The ids are noted in the starting order and stay
// with their images, so ids[2] is c.tif even after a reorder.
class ImageListTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        std::vector<std::filesystem::path> files;
        for (char c = 'a'; c <= 'e'; ++c) files.push_back(image(std::string(1, c) + ".tif"));
        layout = openLayout(files);
        // Inside SetUp a failed ASSERT keeps the test body from running, so the tests use layout
        // without checking it again.
        ASSERT_TRUE(layout);
        for (const auto& i : layout->sheetView().document().images) ids.push_back(i.id);
    }
    QItemSelectionModel& selection() const { return *layout->imageList().imageQueueTableView()->selectionModel(); }
    QModelIndex row(int r) const { return layout->imageList().imageQueueTableView()->model()->index(r, 0); }

    SheetLayoutViewController* layout = nullptr;
    std::vector<Uuid> ids;
};

// The target row counts in the order before the move. Moving c and a to row 4 puts them before e:
// b, d, then a, c, then e. They keep their order on the sheet, not the order in which their ids
// were passed.
TEST_F(ImageListTest, ReorderingIsOneUndoStepWhenTheOrderChanges) {
    UndoManager& undo = *windowOf(*layout)->undoManager();
    const std::string before = undo.undoActionName();
    EXPECT_TRUE(layout->imageList().reorderImages({ids[2], ids[0]}, 4));
    EXPECT_EQ(fileNames(*layout), (std::vector<std::string>{"b.tif", "d.tif", "a.tif", "c.tif", "e.tif"}));
    EXPECT_EQ(undo.undoActionName(), "Reorder Images");
    undo.undo();
    EXPECT_EQ(fileNames(*layout), (std::vector<std::string>{"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"}));
    EXPECT_EQ(undo.undoActionName(), before);
    // Dropping b and c at row 2, between themselves, is accepted but changes nothing, so no undo
    // step may appear.
    EXPECT_TRUE(layout->imageList().reorderImages({ids[1], ids[2]}, 2));  // inside the block
    EXPECT_EQ(undo.undoActionName(), before);
    EXPECT_FALSE(layout->imageList().reorderImages({Uuid::random()}, 0));

    // The list's own drag data, dropped onto row 5.
    QMimeData rows;
    // Drag data is one id per line. The malformed line is skipped and the other two still move;
    // row 5 is past the last image, so they go to the end.
    rows.setData(imageQueueRowMimeType,
                 QByteArray::fromStdString(ids[0].string() + "\nnot-a-uuid\n" + ids[2].string()));
    EXPECT_TRUE(layout->imageList().acceptDrop(rows, 5, true));
    EXPECT_EQ(fileNames(*layout), (std::vector<std::string>{"b.tif", "d.tif", "e.tif", "a.tif", "c.tif"}));
}

// Of an image, a text file and a web address only the local image counts. A drop with at least one
// image is accepted and the rest ignored; a drop with none is refused.
TEST_F(ImageListTest, FileDropsTakeOnlyImages) {
    std::ofstream(folder / "b.txt") << "text";
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(QString::fromStdString(image("A.TIF").string())),
                  QUrl::fromLocalFile(QString::fromStdString((folder / "b.txt").string())),
                  QUrl("https://example.com/c.tif")});
    EXPECT_EQ(ImageListPanel::imageFileURLs(both).size(), 1u);
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "b.txt").string()))});
    EXPECT_FALSE(layout->imageList().acceptDrop(text, 0, false));
    EXPECT_TRUE(layout->imageList().acceptDrop(both, 0, false));
    // Five images from the set-up and the dropped one make six rows.
    EXPECT_TRUE(testing::processEventsUntil([&] { return layout->imageList().rowControllers().size() == 6; }));
    EXPECT_EQ(fileNames(*layout).back(), "A.TIF");
}

// Checks both directions: first the list drives the canvas, then the canvas drives the list. The
// list's current row corresponds to the canvas's anchor.
TEST_F(ImageListTest, TheListAndTheCanvasShareOneSelection) {
    selection().clearSelection();
    selection().select(row(3), QItemSelectionModel::Select);
    selection().setCurrentIndex(row(1), QItemSelectionModel::Select);
    EXPECT_EQ(layout->sheetView().selectedIDs(), (std::set<Uuid>{ids[1], ids[3]}));
    EXPECT_EQ(layout->sheetView().anchorID(), ids[1]);
    // Row 3 was selected already, so the set stays as it was and only the anchor moves from b to
    // d.
    selection().setCurrentIndex(row(3), QItemSelectionModel::Select);
    EXPECT_EQ(layout->sheetView().anchorID(), ids[3]);

    // A selection made on the canvas replaces the list's: row 3 must be dropped, not kept beside
    // the new ones.
    layout->sheetView().setSelection({ids[0], ids[4]}, ids[4]);
    EXPECT_TRUE(selection().isRowSelected(0) && selection().isRowSelected(4));
    EXPECT_FALSE(selection().isRowSelected(3));
    EXPECT_EQ(selection().currentIndex().row(), 4);
    layout->sheetView().setSelection({}, std::nullopt);
    EXPECT_FALSE(selection().hasSelection());
}

// A row names its image's own profile, or else the sheet's default marked "(sheet)", or else
// offers to assign one. The edits go straight to the document, so the queue has to be reloaded
// before the texts are read.
TEST_F(ImageListTest, RowsShowTheProfileInEffect) {
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.defaultProfile = TileProfile{{0, 100}, "N", ProcessKind::positive, std::nullopt};
        d.images[1].profile = TileProfile{{0, 100}, "W", ProcessKind::positive, std::nullopt};
    });
    layout->reloadImageQueue();
    auto text = [&](int i) {
        return layout->imageList().rowController(ids[std::size_t(i)]).assignProfileButton->text().toStdString();
    };
    EXPECT_EQ(text(0), "N (sheet) \u25be");
    EXPECT_EQ(text(1), "W \u25be");
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.defaultProfile.reset(); });
    layout->reloadImageQueue();
    EXPECT_EQ(text(0), "Assign Profile\u2026");
    EXPECT_EQ(layout->imageList().rowController(ids[0]).fileNameLabel->text().toStdString(), "a.tif");
    EXPECT_FALSE(layout->imageList().rowController(ids[0]).thumbnailImageView->pixmap().isNull());

    // A deleted image's row controller goes at the next reload.
    layout->sheetView().setSelection({ids[0]}, ids[0]);
    // Needs no reload from the test: deleting through the canvas brings one about.
    layout->sheetView().deleteSelection();
    EXPECT_FALSE(layout->imageList().rowControllers().count(ids[0]));
}

TEST_F(ImageListTest, TheContextMenuCopiesTheCanvasMenu) {
    layout->sheetView().setSelection({ids[0], ids[1]}, ids[1]);
    QMenu menu;
    layout->imageList().updateQueueContextMenu(menu, 1);  // a selected row keeps the selection
    EXPECT_EQ(layout->sheetView().selectedIDs().size(), 2u);
    // Row 3 isn't part of the selection, so the click selects it alone before the menu is built,
    // and the menu then acts on d.tif.
    layout->imageList().updateQueueContextMenu(menu, 3);
    EXPECT_EQ(layout->sheetView().selectedIDs(), std::set<Uuid>{ids[3]});
    std::vector<std::string> copied, expected;
    // Separators are compared as "-", so that the grouping has to match as well as the texts.
    for (QAction* a : menu.actions()) copied.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    const auto canvasMenu = layout->sheetView().makeContextMenu();
    for (QAction* a : canvasMenu->actions()) expected.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(copied, expected);
    EXPECT_NE(std::find(copied.begin(), copied.end(), "-"), copied.end());

    // Its Duplicate reaches the controller through the chain.
    for (QAction* a : menu.actions())
        if (a->text() == "Duplicate") a->trigger();
    // Only d.tif was selected, so Duplicate turns five images into six.
    EXPECT_EQ(layout->sheetView().document().images.size(), 6u);

    // Row -1 stands for a click beside the rows; the menu left from the last call must be emptied.
    layout->imageList().updateQueueContextMenu(menu, -1);
    EXPECT_TRUE(menu.isEmpty());
}

// The keys are sent to the list, yet the canvas has to act on them: rotating, deleting and
// clearing the selection all happen in the document.
TEST_F(ImageListTest, KeysOfTheFocusedListGoToTheCanvas) {
    QListView* list = layout->imageList().imageQueueTableView();
    windowOf(*layout)->activateWindow();
    list->setFocus();
    layout->sheetView().setSelection({ids[1], ids[2]}, ids[2]);
    UndoManager& undo = *windowOf(*layout)->undoManager();

    QKeyEvent rotate(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    QApplication::sendEvent(list, &rotate);
    EXPECT_EQ(layout->sheetView().document().images[1].rotationQuarterTurns, 1);

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &del);
    // Both selected images go in one step, hence the plural in the undo name.
    EXPECT_EQ(fileNames(*layout), (std::vector<std::string>{"a.tif", "d.tif", "e.tif"}));
    EXPECT_EQ(undo.undoActionName(), "Delete Images");

    layout->sheetView().setSelection({ids[0]}, ids[0]);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list, &escape);
    EXPECT_TRUE(layout->sheetView().selectedIDs().empty());

    // Nothing selected: Edit ▸ Delete is disabled and delete: goes on past the controller.
    EXPECT_FALSE(validateAction("delete:", list));
}

TEST_F(ImageListTest, SelectionFieldsMeasureTheSelection) {
    SheetView& sheet = layout->sheetView();
    // Held as const pointers, since the test reads the fields and never types into them.
    const QLineEdit* fields[] = {layout->selectionFields().widthField(), layout->selectionFields().heightField(),
                                 layout->selectionFields().scaleField(), layout->selectionFields().ppiField(),
                                 layout->selectionFields().topField(),   layout->selectionFields().rightField(),
                                 layout->selectionFields().leftField(),  layout->selectionFields().bottomField()};
    // Nothing selected means disabled and blank, without even a placeholder, unlike the "Multiple"
    // of a mixed selection.
    sheet.setSelection({}, std::nullopt);
    for (const QLineEdit* field : fields) {
        EXPECT_FALSE(field->isEnabled());
        EXPECT_TRUE(field->text().isEmpty() && field->placeholderText().isEmpty());
    }
    // 300 × 200 pixels shown 432 points wide: 50 ppi, at the assumed 360 ppi a scale of 720 %.
    sheet.modifyDocument([](SheetDocument& d) {
        d.images[0].frame = RectD{90, 200, 432, 432};
        d.images[1].frame = RectD{90, 200, 432, 432};
    });
    sheet.setSelection({ids[0]}, ids[0]);
    EXPECT_TRUE(layout->selectionFields().widthField()->isEnabled());
    EXPECT_EQ(layout->selectionFields().widthField()->text().toStdString(), "6.00");  // a point under a German locale
    // The frame is 432 points square, but the 3:2 picture fills only 432 × 200 / 300 = 288 points
    // of its height, which is 4 inches.
    EXPECT_EQ(layout->selectionFields().heightField()->text().toStdString(), "4.00");
    EXPECT_EQ(layout->selectionFields().ppiField()->text().toStdString(), "50");
    EXPECT_EQ(layout->selectionFields().scaleField()->text().toStdString(), "720.0");
    sheet.setUnits(SheetUnits::metric);
    // setUnits on the canvas doesn't refresh the fields; in the window unitsChanged makes this
    // second call. 6 inches × 2.54 gives 15.24.
    layout->selectionFields().refreshSelectionFields();
    EXPECT_EQ(layout->selectionFields().widthField()->text().toStdString(), "15.24");

    // The images differ in width, so the field stays empty and says so in its placeholder, where
    // it can't be taken for a value.
    sheet.setSelection({ids[0], ids[2]}, ids[2]);
    EXPECT_TRUE(layout->selectionFields().widthField()->text().isEmpty());
    EXPECT_EQ(layout->selectionFields().widthField()->placeholderText().toStdString(), "Multiple");
}

// The buttons are enabled from the start because images just added are selected; emptying the
// selection must disable every one.
TEST_F(ImageListTest, TheStatusLineAndTheImageButtonsFollowTheSheet) {
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "5 image(s)");
    for (QAbstractButton* b : layout->imageList().imageActionButtons()) EXPECT_TRUE(b->isEnabled());
    layout->sheetView().setSelection({}, std::nullopt);
    for (QAbstractButton* b : layout->imageList().imageActionButtons()) EXPECT_FALSE(b->isEnabled());
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.defaultProfile = TileProfile{{0, 100}, "Neutral", ProcessKind::positive, std::nullopt};
    });
    layout->refreshStatusLine();
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "5 image(s) \u00b7 default profile: Neutral");
}

// Both profiles have the negative process kind and differ only in their correction domain, so a
// label taken from the process kind would fail.
TEST_F(ImageListTest, TheCorrectionLabelSpeaksOnlyWhereTheControlCannot) {
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.outputMode = SheetOutputMode::negativeFilm;
        d.images[0].profile = TileProfile{{0, 100}, "Pos", ProcessKind::negative, {}, {}, CorrectionDomain::positive};
        d.images[1].profile = TileProfile{{0, 100}, "Neg", ProcessKind::negative, {}, {}, CorrectionDomain::negative};
    });
    const struct {
        std::vector<int> selected;
        const char* text;
        int segment;
    } cases[] = {{{0}, "Positive", 0}, {{1}, "Negative", 1}, {{0, 1}, "Multiple", -1}, {{2}, "", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::set<Uuid> chosen;
        for (int i : c.selected) chosen.insert(ids[i]);
        layout->sheetView().setSelection(chosen, ids[c.selected.back()]);
        layout->refreshStatusLine();
        EXPECT_EQ(layout->selectionFields().correctionDomainLabel()->text().toStdString(), c.text);
        // The segment shows one domain; the label adds only what no segment can say.
        EXPECT_EQ(layout->selectionFields().correctionDomainLabel()->isHidden(),
                  c.segment != -1 || std::string(c.text).empty());
        if (c.segment >= 0) {
            EXPECT_EQ(layout->selectionFields().correctionDomainControl()->selectedSegment(), c.segment);
        }
    }
}

// The RIP side decides the print button's title and adds its notes to the status line. Both
// settings are made before the domain is moved into the window.
TEST_F(PrintLayoutTest, TheDomainTitlesThePrintButton) {
    auto domain = std::make_unique<RecordingSheetLayoutDomain>();
    domain->needsInstall = true;
    domain->notes = " \u00b7 QTR curve: Warm";
    SheetLayoutViewController::domainFactory = [&domain](SheetLayoutHost&) { return std::move(domain); };
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->printRoad().printButton()->text().toStdString(),
              "Install && Print\u2026");  // drawn "Install & Print…"
    EXPECT_EQ(layout->statusLabel()->text().toStdString(), "1 image(s) \u00b7 QTR curve: Warm");
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.ripCalibration = true; });
    layout->refreshStatusLine();
    // The domain still needs an install, but a calibration sheet prints without one, so the title
    // goes back to the plain "Print…".
    EXPECT_EQ(layout->printRoad().printButton()->text().toStdString(), "Print\u2026");
}

}  // namespace
}  // namespace palomir
