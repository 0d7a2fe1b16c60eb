/*
 * Checks how the canvas answers keys, Ctrl shortcuts, right-clicks and the Edit menu. KeyFixture
 * lays out images in a focused window, and the tests send events to the view, or to a list allied
 * with it, and then look at frames, selection, undo names and the actions recorded by the window's
 * responder. Menus are never really opened: rightClick installs a presenter that notes the titles
 * and enabled items instead. The undo checks build on each other, so the order of the presses
 * within a test matters.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include "diagnostics/varnel_feature_set.h"
#include "platform/ui/main_menu_model.h"

namespace palomir {
namespace {

using namespace sheet_view_test;

// Names for the window's responder to answer and record. \"delete:\" isn't among them because the
// view performs it itself.
const std::set<std::string> windowActions{
    "editSelected:",  "rotateSelectedClockwise:", "centerHorizontally:", "centerVertically:", "centerInPrintableArea:",
    "assignProfile:", "duplicateSelected:",       "addImages:",          "autoArrange:"};

struct KeyFixture {
    CanvasWindow w{{700, 900}, windowActions};
    std::vector<Uuid> ids;
    explicit KeyFixture(std::vector<RectD> frames) {
        SheetDocument d;
        for (const auto& frame : frames) {
            // ids still has its old size here, so the files are named k0.jpg, k1.jpg and so on, in
            // the order of the frames.
            d.images.push_back(placed(URL::fileURL("/p/k" + std::to_string(ids.size()) + ".jpg"), frame));
            ids.push_back(d.images.back().id);
        }
        w.view->setDocument(d);
        // The shortcuts are refused without key focus, so the window is activated and the pending
        // events are run before a test starts.
        w.window->activateWindow();
        w.view->setFocus();
        QApplication::processEvents();
    }
    SheetView& view() { return *w.view; }
};

// Sends the event straight to the widget, which skips the shortcut handling that QTest::keyClick
// goes through. The repeat flag imitates a held key.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
}

TEST(SheetViewKeys, ArrowsNudgeAsOneStepPerPress) {
    KeyFixture f({{100, 100, 100, 100}, {300, 100, 100, 100}});
    SheetView& view = f.view();
    view.selectImage(f.ids[0]);
    press(&view, Qt::Key_Up);
    EXPECT_EQ(view.document().images[0].frame.y, 100.5);
    press(&view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view.document().images[0].frame.y, 105.5);
    press(&view, Qt::Key_Left);
    EXPECT_EQ(view.document().images[0].frame.x, 99.5);
    EXPECT_EQ(f.w.undo().undoActionName(), "Nudge Image");

    const double start = view.document().images[0].frame.x;
    press(&view, Qt::Key_Right);
    for (int i = 0; i < 10; ++i) press(&view, Qt::Key_Right, Qt::NoModifier, true);
    // The first press and ten repeats make eleven steps of 0.5, or 5.5.
    EXPECT_DOUBLE_EQ(view.document().images[0].frame.x, start + 5.5);
    f.w.undo().undo();
    // Only the first press registered a snapshot, so a single undo takes back all eleven steps.
    EXPECT_DOUBLE_EQ(view.document().images[0].frame.x, start);

    view.setSelection({f.ids[0], f.ids[1]}, f.ids[0]);
    press(&view, Qt::Key_Down);
    EXPECT_EQ(f.w.undo().undoActionName(), "Nudge Images");
    // The second image was not selected until now, so it moves from 100 to 99.5.
    EXPECT_EQ(view.document().images[1].frame.y, 99.5);
}

TEST(SheetViewKeys, NudgeAtTheLimitAndWithoutSelection) {
    // On paper 612 wide with 24 that must stay on it, this frame has no room left to the right:
    // 612 - 24 - 588 is 0.
    KeyFixture f({{612 - 24, 100, 100, 100}});
    SheetView& view = f.view();
    view.selectImage(f.ids[0]);
    const int moves = f.w.delegate.moves;
    press(&view, Qt::Key_Right);
    EXPECT_EQ(view.document().images[0].frame.x, 612 - 24);
    // The images equal their snapshot, so no undo step was registered.
    EXPECT_FALSE(f.w.undo().canUndo());
    // The delegate hears of the move although the frame stayed where it was.
    EXPECT_EQ(f.w.delegate.moves, moves + 1);

    // Unhandled, the key travels on to the parents.
    struct Watcher : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) ++keys;
            // Returning false lets the event go on, so the watcher counts without interfering.
            return false;
        }
    } watcher;
    // The filter sits on the scroll area's viewport, which an ignored key reaches on its way up
    // from the view.
    f.w.scroll->viewport()->installEventFilter(&watcher);
    view.selectImage(std::nullopt);
    const auto images = view.document().images;
    press(&view, Qt::Key_Up);
    EXPECT_EQ(watcher.keys, 1);
    EXPECT_EQ(view.document().images, images);
}

TEST(SheetViewKeys, CommandShortcutsActOnceFromTheAlliedView) {
    KeyFixture f({{100, 100, 100, 100}, {300, 100, 100, 100}});
    SheetView& view = f.view();
    auto* list = new QListWidget(f.w.responder);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->addItems({QStringLiteral("k0.jpg"), QStringLiteral("k1.jpg")});
    list->show();
    // From here on, focus in the list counts as key focus of the canvas.
    view.setAlliedKeyView(list);
    int menuShortcutFired = 0;
    auto* shortcut = new QAction(f.w.window);
    // A rival for the same keys: if the canvas failed to take Ctrl+R first, this action would
    // fire.
    shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    f.w.window->addAction(shortcut);
    QObject::connect(shortcut, &QAction::triggered, [&] { ++menuShortcutFired; });
    list->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view.hasKeyFocus());

    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedIDs().size(), 2u);
    // Selecting all makes the last image the anchor.
    EXPECT_EQ(view.anchorID(), f.ids[1]);
    // The key press after the taken shortcut never reaches the list (which selects all on it).
    EXPECT_TRUE(list->selectedItems().isEmpty());

    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(view.document().images[0].rotationQuarterTurns, 1);
    EXPECT_EQ(view.document().images[1].rotationQuarterTurns, 1);
    EXPECT_EQ(menuShortcutFired, 0);
    EXPECT_EQ(f.w.undo().undoActionName(), "Rotate Images");
    f.w.undo().undo();
    // Both rotations went back in one step, and selecting all had added none.
    EXPECT_FALSE(f.w.undo().canUndo());

    view.setSelection({}, std::nullopt);
    QKeyEvent ctrlR(QEvent::ShortcutOverride, Qt::Key_R, Qt::ControlModifier);
    // Ctrl+R needs a selection and, further down, Ctrl+A needs an image; otherwise the key is left
    // to others.
    EXPECT_FALSE(view.performKeyEquivalent(ctrlR));
    view.setDocument({});
    QKeyEvent ctrlA(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view.performKeyEquivalent(ctrlA));
    QKeyEvent ctrlShiftR(QEvent::ShortcutOverride, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view.performKeyEquivalent(ctrlShiftR));
}

struct MenuRecord {
    std::vector<std::string> titles;
    std::vector<std::string> enabled;
};

MenuRecord rightClick(SheetView& view, PointD sheetPoint) {
    MenuRecord record;
    view.setContextMenuPresenter([&](QMenu& menu) {
        // Nothing is shown, so the signal is emitted by hand. It runs the validation that sets the
        // enabled states read below.
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            record.titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            if (!action->isSeparator() && action->isEnabled()) record.enabled.push_back(action->text().toStdString());
        }
    });
    const QPointF at = view.widgetPoint(view.sheetToViewTransform()(sheetPoint));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(), view.mapToGlobal(at.toPoint()));
    QApplication::sendEvent(&view, &event);
    return record;
}

TEST(SheetViewKeys, RightClickAdjustsTheSelectionFirst) {
    KeyFixture f({{100, 100, 100, 100}, {150, 150, 100, 100}, {400, 400, 100, 100}});
    SheetView& view = f.view();
    view.setSelection({f.ids[0], f.ids[2]}, f.ids[0]);
    // Image 0 is part of the selection, so both the selection and its anchor stay.
    rightClick(view, {120, 120});
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids[0], f.ids[2]}));
    EXPECT_EQ(view.anchorID(), f.ids[0]);

    // The point lies in images 0 and 1; the later one is hit, and as it wasn't selected it becomes
    // the whole selection.
    rightClick(view, {175, 175});
    EXPECT_EQ(view.selectedIDs(), std::set<Uuid>{f.ids[1]});

    view.selectImage(f.ids[2]);
    rightClick(view, {120, 120});
    EXPECT_EQ(view.selectedIDs(), std::set<Uuid>{f.ids[0]});

    const MenuRecord empty = rightClick(view, {50, 700});
    EXPECT_TRUE(view.selectedIDs().empty());
    EXPECT_EQ(empty.titles, (std::vector<std::string>{"Add Images\u2026", "Auto-Arrange"}));
}

TEST(SheetViewKeys, ImageMenuItemsAndTheirRoutes) {
    KeyFixture f({{100, 100, 100, 100}});
    SheetView& view = f.view();
    VarnelFeatureSet& features = VarnelFeatureSet::current();
    // The feature set is shared by the process, so it is put back at the end for the tests that
    // follow.
    const VarnelFeatureSet saved = features;
    features.qtrIntegration = false;
    features.negativeDomain = false;
    const MenuRecord plain = rightClick(view, {150, 150});
    EXPECT_EQ(plain.titles,
              (std::vector<std::string>{"Edit Image\u2026", "-", "Rotate 90\u00b0 Clockwise", "Center Horizontally",
                                        "Center Vertically", "Center in Printable Area", "-", "Duplicate", "Delete"}));
    // Nine entries less two separators; with an image selected, Delete is enabled too.
    EXPECT_EQ(plain.enabled.size(), 7u);
    features.negativeDomain = true;
    // One flag is enough to add the profile item and its separator: 9 + 2.
    EXPECT_EQ(rightClick(view, {150, 150}).titles.size(), 11u);

    auto menu = view.makeContextMenu();
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) {
        // Delete comes last in the menu, so the other items are triggered while the image is still
        // there.
        if (!action->isSeparator()) action->trigger();
    }
    EXPECT_EQ(f.w.responder->performed,
              (std::vector<std::string>{
                  "editSelected:", "rotateSelectedClockwise:", "centerHorizontally:", "centerVertically:",
                  "centerInPrintableArea:", "assignProfile:", "duplicateSelected:"}));
    // Delete is the canvas's own.
    EXPECT_TRUE(view.document().images.empty());
    EXPECT_EQ(f.w.undo().undoActionName(), "Delete Image");
    auto empty = view.makeEmptyAreaMenu();
    for (QAction* action : empty->actions()) action->trigger();
    EXPECT_EQ(f.w.responder->performed.back(), "autoArrange:");
    features = saved;
}

TEST(SheetViewKeys, EditMenuDeleteGoesThroughTheChain) {
    KeyFixture f({{100, 100, 100, 100}, {300, 100, 100, 100}});
    SheetView& view = f.view();
    Menu* edit = MainMenuModel::shared().menu({"Edit"});
    MenuItem* del = edit->item("Delete");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->actionName(), "delete:");
    EXPECT_TRUE(del->keyEquivalent().empty());
    // Menu items are validated on update, so each change of the selection needs another one before
    // isEnabled is read.
    edit->update();
    EXPECT_FALSE(del->isEnabled());
    view.selectImage(f.ids[1]);
    edit->update();
    ASSERT_TRUE(del->isEnabled());
    // The menu item knows only the action name; the deletion shows that the name found its way to
    // the view's performAction.
    del->perform();
    EXPECT_EQ(view.document().images.size(), 1u);
    EXPECT_EQ(f.w.undo().undoActionName(), "Delete Image");
}

}  // namespace
}  // namespace palomir
