/*
 * Checks the undo stacks on their own, then through the Edit menu of a real window, and finally
 * the segmented control. The stack tests drive a Counter whose set() registers its own inverse, so
 * undoing and redoing both pass through the same method. The menu tests share a fixture that shows
 * a ScreenWindow with a text field and a plain widget, because the widget in focus decides whose
 * undo the menu offers.
 */
#include "platform/ui/undo_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// A value whose every change registers its inverse, the way an editor's commit does.
struct Counter {
    UndoManager& manager;
    int value = 0;
    void set(int next, const std::string& name) {
        // Read before the assignment, since the handler has to restore the old value.
        const int previous = value;
        value = next;
        // The handler calls set() again, which registers the opposite change while the manager is
        // replaying. It captures this, so the counter must stay in place and alive as long as its
        // steps can be replayed.
        manager.registerUndo(this, [this, previous, name] { set(previous, name); });
        // Must follow registerUndo(): outside a replay the name goes to the newest step on the
        // undo stack, which would otherwise be the previous one.
        manager.setActionName(name);
    }
};

TEST(UndoManagerTest, StacksFollowUndoingRedoingAndNewSteps) {
    UndoManager manager;
    Counter counter{manager};
    EXPECT_FALSE(manager.canUndo());
    counter.set(1, "One");
    counter.set(2, "Two");
    EXPECT_EQ(manager.undoActionName(), "Two");

    struct Step {
        const char* act;
        int value;
        bool canUndo, canRedo;
        const char* undoName;
        const char* redoName;
    };
    // Each row continues from the state the row before left. At the start the undo stack holds One
    // (back to 0) and Two (back to 1). The first undo sets 1 and moves Two to the redo stack; the
    // second sets 0 and puts One on top of it, which is why the redo name becomes One.
    const std::vector<Step> steps = {
        {"undo", 1, true, true, "One", "Two"},  // registered while undoing: onto the redo stack
        {"undo", 0, false, true, "", "One"},    {"undo", 0, false, true, "", "One"},  // nothing waits: nothing happens
        {"redo", 1, true, true, "One", "Two"},  // registered while redoing: undo stack, redo kept
        {"set5", 5, true, false, "Five", ""},   // a new step clears the redo stack
        {"undo", 1, true, true, "One", "Five"}, {"redo", 5, true, false, "Five", ""},
    };
    for (const Step& s : steps) {
        const std::string act = s.act;
        if (act == "undo") manager.undo();
        if (act == "redo") manager.redo();
        if (act == "set5") counter.set(5, "Five");
        // Added after the action so that a failed expectation names the row it belongs to.
        SCOPED_TRACE(act + " -> " + std::to_string(s.value));
        EXPECT_EQ(counter.value, s.value);
        EXPECT_EQ(manager.canUndo(), s.canUndo);
        EXPECT_EQ(manager.canRedo(), s.canRedo);
        EXPECT_EQ(manager.undoActionName(), s.undoName);
        EXPECT_EQ(manager.redoActionName(), s.redoName);
    }
}

TEST(UndoManagerTest, FlagsHoldOnlyDuringReplayAndSilentHandlersLeaveNoInverse) {
    UndoManager manager;
    std::vector<std::pair<bool, bool>> seen;
    // The target serves only as a key for removal, so the manager's own address will do here.
    manager.registerUndo(&manager, [&] { seen.emplace_back(manager.isUndoing(), manager.isRedoing()); });
    manager.undo();
    // A single entry also shows that the handler ran exactly once.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_FALSE(manager.isUndoing());
    EXPECT_FALSE(manager.canRedo());  // the handler registered nothing
}

// The undo stack is A1, B1, A2 before the undo, which sets a back to 1 and leaves A2's inverse for
// redo. Removing a's steps empties the redo stack and leaves B1 alone on the undo stack. The last
// undo therefore resets b to 0, while a stays at 1 because A1 is gone.
TEST(UndoManagerTest, RemovingOneTargetKeepsTheOthers) {
    UndoManager manager;
    Counter a{manager};
    Counter b{manager};
    a.set(1, "A1");
    b.set(1, "B1");
    a.set(2, "A2");
    manager.undo();  // A2 on the redo stack
    manager.removeAllActions(&a);
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(manager.undoActionName(), "B1");
    manager.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 1);
    EXPECT_FALSE(manager.canUndo());
}

class EditMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto screen = std::make_unique<Screen>();
        // Both widgets are children of the screen, which the window takes over below, so the
        // fixture keeps plain pointers to them.
        field = new QLineEdit(screen.get());
        other = new QWidget(screen.get());
        other->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(screen.get());
        layout->addWidget(field);
        layout->addWidget(other);
        window = std::make_unique<ScreenWindow>(std::move(screen), nullptr, &model);
        window->show();
        window->activateWindow();
        // Key presses go to QApplication::focusWidget(), which is null until a window of the
        // application is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Starts away from the text field, so the menu follows the window's manager until a test
        // moves the focus.
        other->setFocus();
        QCoreApplication::processEvents();
    }
    // Undo and redo are found by position, first and second in the Edit menu, because their titles
    // change with the step's name.
    MenuItem* undoItem() { return model.menu({"Edit"})->items()[0].get(); }
    MenuItem* redoItem() { return model.menu({"Edit"})->items()[1].get(); }
    void press(Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, modifiers);
        QCoreApplication::processEvents();  // the menu runs its item after the shortcut returns
    }

    // Declared before the window, which is given its address, so that it is destroyed after the
    // window.
    MainMenuModel model;
    std::unique_ptr<ScreenWindow> window;
    QLineEdit* field = nullptr;
    QWidget* other = nullptr;
};

TEST_F(EditMenuTest, ItemsFollowTheKeyWindowsStacksThroughShortcuts) {
    EXPECT_EQ(undoItem()->title(), "Undo");
    EXPECT_FALSE(undoItem()->isEnabled());
    EXPECT_FALSE(redoItem()->isEnabled());

    UndoManager* manager = UndoManager::of(other);
    ASSERT_EQ(manager, window->undoManager());
    Counter counter{*manager};
    counter.set(3, "Adjust Image");
    EXPECT_EQ(undoItem()->title(), "Undo Adjust Image");
    EXPECT_TRUE(undoItem()->isEnabled());

    // Control+Z undoes: the counter returns from 3 to 0 and its name moves from the undo item to
    // the redo item.
    press(Qt::ControlModifier);
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undoItem()->title(), "Undo");
    EXPECT_FALSE(undoItem()->isEnabled());
    EXPECT_EQ(redoItem()->title(), "Redo Adjust Image");
    EXPECT_TRUE(redoItem()->isEnabled());

    // With Shift added the same key redoes, bringing back 3 and emptying the redo stack.
    press(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(counter.value, 3);
    EXPECT_EQ(undoItem()->title(), "Undo Adjust Image");
    EXPECT_FALSE(redoItem()->isEnabled());
}

// Both the window's manager and the field have something to undo here. With the field in focus the
// title is a plain "Undo", without the counter's name, and one press takes back the typed "abc".
// The counter keeps its 3 and its step.
TEST_F(EditMenuTest, FocusedTextFieldKeepsItsOwnUndo) {
    Counter counter{*window->undoManager()};
    counter.set(3, "Adjust Image");
    field->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(field, "abc");
    EXPECT_EQ(undoItem()->title(), "Undo");
    EXPECT_TRUE(undoItem()->isEnabled());
    press(Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(counter.value, 3);
    EXPECT_TRUE(window->undoManager()->canUndo());
}

// Covers both ways to get null: a top-level widget that is no ScreenWindow, and no widget.
TEST(UndoManagerOfTest, WidgetsOutsideAScreenWindowHaveNone) {
    QWidget loose;
    QWidget child(&loose);
    EXPECT_EQ(UndoManager::of(&child), nullptr);
    EXPECT_EQ(UndoManager::of(nullptr), nullptr);
}

TEST(SegmentedControlTest, LabelsEnabledSegmentsAndNoSelection) {
    SegmentedControl control({"Edited", "Soft Proof"});
    std::vector<int> picked;
    QObject::connect(&control, &SegmentedControl::selectionChanged, [&](int s) { picked.push_back(s); });
    EXPECT_EQ(control.segmentCount(), 2);
    EXPECT_EQ(control.selectedSegment(), -1);

    control.setLabel("Proof", 1);
    EXPECT_EQ(control.label(1), "Proof");
    EXPECT_EQ(control.button(1)->text(), "Proof");

    control.setSelectedSegment(1);
    EXPECT_EQ(control.selectedSegment(), 1);
    EXPECT_TRUE(picked.empty());  // only the user's picks are announced

    control.setSegmentEnabled(false, 0);
    EXPECT_FALSE(control.isSegmentEnabled(0));
    // A click on a disabled segment must neither move the selection nor add to picked, which the
    // final comparison with a single 0 confirms.
    QTest::mouseClick(control.button(0), Qt::LeftButton);
    EXPECT_EQ(control.selectedSegment(), 1);
    control.setSegmentEnabled(true, 0);
    QTest::mouseClick(control.button(0), Qt::LeftButton);
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_EQ(picked, std::vector<int>{0});

    // Setting -1 clears the selection. An index past the end, such as 7 with two segments, reads
    // as an empty label and as disabled.
    control.setSelectedSegment(-1);
    EXPECT_EQ(control.selectedSegment(), -1);
    EXPECT_EQ(control.label(7), "");
    EXPECT_FALSE(control.isSegmentEnabled(7));
}

}  // namespace
}  // namespace palomir
