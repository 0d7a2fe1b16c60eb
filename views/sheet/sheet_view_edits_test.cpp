/*
 * Checks edits of the selected images and their undo steps: rotating, deleting, duplicating,
 * centring and the keys that start some of them. EditFixture puts a view with given frames into a
 * canvas window, and the tests read the outcome from the document, the window's undo manager and
 * delegate, and the Edit menu. Further tests make sure that an edit without effect leaves no step
 * and that a focused text field keeps its own undo.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/main_menu_model.h"
#include "sheet/new_image_placement_preference.h"

namespace palomir {
namespace {

using namespace sheet_view_test;

// ids[i] belongs to frames[i], so a test can still name an image after an edit has changed the
// list. The sources are registered without a picture, under the names e0.jpg, e1.jpg and so on, so
// the edits work from the given frames.
struct EditFixture {
    CanvasWindow w;
    FakeSources sources;
    std::vector<Uuid> ids;

    explicit EditFixture(std::vector<RectD> frames) {
        SheetDocument d;
        int i = 0;
        for (const auto& frame : frames) {
            d.images.push_back(placed(sources.add("e" + std::to_string(i++) + ".jpg", std::nullopt), frame));
            ids.push_back(d.images.back().id);
        }
        w.view->setDocument(d);
        w.view->setFocus();
    }
    SheetView& view() { return *w.view; }
};

// The Edit menu's Undo (0) or Redo (1) item; their titles carry the step's name.
MenuItem& undoItem(int index) { return *MainMenuModel::shared().menu({"Edit"})->items()[index]; }
// Building a std::string compares the text instead of the pointers; a value other than Undo
// selects Redo.
std::string editTitle(const char* item) { return undoItem(std::string(item) == "Undo" ? 0 : 1).title(); }

TEST(SheetViewEdits, RotationTurnsAboutTheCentreAndStaysOnThePaper) {
    EditFixture f({{10, 10, 100, 50}, {300, 780, 20, 100}});
    SheetView& view = f.view();
    view.selectImage(f.ids[0]);
    view.rotateSelected();
    // The bottom edge may lie at -15, below the paper, because far more than 24 points of the tile
    // remain on it.
    EXPECT_EQ(view.document().images[0].frame, (RectD{35, -15, 50, 100}));
    EXPECT_EQ(view.document().images[0].rotationQuarterTurns, 1);
    EXPECT_EQ(f.w.undo().undoActionName(), "Rotate Image");
    // The last two reports must be the move and then the document change.
    EXPECT_EQ(f.w.delegate.log.back(), "document");
    EXPECT_EQ(f.w.delegate.log[f.w.delegate.log.size() - 2], "moved");

    view.selectImage(f.ids[1]);
    view.rotateSelected();
    // Turned about (310, 830) its bottom would lie at 820; 24 points stay on the paper.
    EXPECT_EQ(view.document().images[1].frame, (RectD{260, 768, 100, 20}));
}

// Undo runs twice because each applied snapshot registers its opposite; a name or selection lost
// on the way through redo would show in the second round.
TEST(SheetViewEdits, DeleteUndoRedoKeepsItsNameAndRestoresSelection) {
    EditFixture f({{50, 50, 100, 100}, {200, 50, 100, 100}, {350, 50, 100, 100}});
    SheetView& view = f.view();
    view.setSelection({f.ids[0], f.ids[2]}, f.ids[0]);
    view.deleteSelection();
    ASSERT_EQ(view.document().images.size(), 1u);
    EXPECT_EQ(editTitle("Undo"), "Undo Delete Images");
    f.w.undo().undo();
    EXPECT_EQ(view.document().images.size(), 3u);
    EXPECT_EQ(editTitle("Redo"), "Redo Delete Images");
    f.w.undo().redo();
    EXPECT_EQ(view.document().images.size(), 1u);
    EXPECT_EQ(editTitle("Undo"), "Undo Delete Images");
    f.w.undo().undo();
    EXPECT_EQ(view.document().images.size(), 3u);
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids[0], f.ids[2]}));
    EXPECT_EQ(view.anchorID(), f.ids[0]);
    EXPECT_EQ(editTitle("Redo"), "Redo Delete Images");
}

TEST(SheetViewEdits, DuplicateAppendsOffsetCopies) {
    EditFixture f({{50, 500, 100, 100}, {200, 500, 100, 100}, {350, 500, 100, 100}});
    SheetView& view = f.view();
    view.setSelection({f.ids[0], f.ids[1]}, f.ids[0]);
    view.duplicateSelected();
    const auto& images = view.document().images;
    ASSERT_EQ(images.size(), 5u);
    // Copies follow the originals in the list, so indices 3 and 4 match sources 0 and 1, each
    // shifted by 12 right and 12 down.
    EXPECT_EQ(images[3].frame, (RectD{62, 488, 100, 100}));
    EXPECT_EQ(images[4].frame, (RectD{212, 488, 100, 100}));
    EXPECT_EQ(images[3].sourceURL, images[0].sourceURL);
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{images[3].id, images[4].id}));
    EXPECT_EQ(view.anchorID(), images[4].id);
    EXPECT_EQ(f.w.undo().undoActionName(), "Duplicate Images");
    f.w.undo().undo();
    EXPECT_EQ(view.document().images.size(), 3u);
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids[0], f.ids[1]}));
    EXPECT_EQ(view.anchorID(), f.ids[0]);
}

TEST(SheetViewEdits, EditsThatChangeNothingRegisterNothing) {
    NewImagePlacementPreference::setMode(NewImagePlacementMode::fitToPage);
    // Centred in the 576 × 756 printable area at (18, 18).
    EditFixture f({{256, 346, 100, 100}, {20, 20, 30, 30}});
    SheetView& view = f.view();
    view.selectImage(f.ids[0]);
    const int moves = f.w.delegate.moves;
    // The first image is already centred: 18 + 288 - 50 = 256 and 18 + 378 - 50 = 346. The move is
    // still reported once, but no step may appear.
    view.centerSelected(true, true);
    EXPECT_EQ(f.w.delegate.moves, moves + 1);
    EXPECT_FALSE(f.w.undo().canUndo());

    view.replaceImages(view.document().images, "Reorder Images");
    EXPECT_FALSE(f.w.undo().canUndo());

    // Frames may change here; no step appears because registerUndo is false.
    view.autoArrange(false, 12);
    EXPECT_FALSE(f.w.undo().canUndo());

    const auto before = view.document().images;
    view.applyPlacementSize();
    EXPECT_EQ(view.document().images, before);
    EXPECT_FALSE(f.w.undo().canUndo());

    // The counterpart to the checks above: centring that does move an image has to record a step.
    view.centerSelected(true, false);
    view.selectImage(f.ids[1]);
    view.centerSelected(false, true);
    EXPECT_EQ(f.w.undo().undoActionName(), "Center Image");
}

QKeyEvent key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QKeyEvent(QEvent::KeyPress, code, modifiers);
}

// Shift does not alter what a key does, whereas adding Alt or Meta leaves it unhandled, as does
// Escape with nothing selected. After a delete, images[0] is the former second image, which is why
// its turn count is 0. A fresh fixture per case keeps selections apart.
TEST(SheetViewEdits, KeysFromTheImageList) {
    struct Case {
        const char* name;
        bool selected;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        std::size_t imagesAfter;
        bool selectedAfter;
        int turnsAfter;
    } cases[] = {
        {"escape", true, Qt::Key_Escape, Qt::NoModifier, true, 2, false, 0},
        {"escape, nothing selected", false, Qt::Key_Escape, Qt::NoModifier, false, 2, false, 0},
        {"backspace", true, Qt::Key_Backspace, Qt::NoModifier, true, 1, false, 0},
        {"delete", true, Qt::Key_Delete, Qt::ShiftModifier, true, 1, false, 0},
        {"ctrl-shift-r", true, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, true, 2, true, 1},
        {"alt-escape", true, Qt::Key_Escape, Qt::AltModifier, false, 2, true, 0},
        {"meta-r", true, Qt::Key_R, Qt::ControlModifier | Qt::MetaModifier, false, 2, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f({{50, 50, 100, 100}, {200, 50, 100, 100}});
        if (c.selected) f.view().selectImage(f.ids[0]);
        EXPECT_EQ(f.view().handleKeyDown(key(c.key, c.modifiers)), c.handled);
        EXPECT_EQ(f.view().document().images.size(), c.imagesAfter);
        EXPECT_EQ(!f.view().selectedIDs().empty(), c.selectedAfter);
        EXPECT_EQ(f.view().document().images[0].rotationQuarterTurns, c.turnsAfter);
    }
}

TEST(SheetViewEdits, AFocusedTextFieldKeepsItsOwnUndo) {
    EditFixture f({{50, 50, 100, 100}});
    SheetView& view = f.view();
    view.selectImage(f.ids[0]);
    view.rotateSelected();
    auto* field = new QLineEdit(f.w.responder);
    field->show();
    // The field has to hold the focus for the menu's Undo to reach it, so the window is activated
    // and pending events are processed first.
    f.w.window->activateWindow();
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(field, "abc");
    ASSERT_EQ(field->text(), QStringLiteral("abc"));
    undoItem(0).perform();
    // How much one undo takes back is up to QLineEdit, so the test asks just that the text
    // changed. The rotation and its step on the canvas must remain.
    EXPECT_NE(field->text(), QStringLiteral("abc"));
    EXPECT_EQ(view.document().images[0].rotationQuarterTurns, 1);
    EXPECT_EQ(f.w.undo().undoActionName(), "Rotate Image");
}

}  // namespace
}  // namespace palomir
