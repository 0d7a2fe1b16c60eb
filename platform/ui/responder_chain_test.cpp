/*
 * Covers the walk up the widget parents and the menu side that relies on it: items that refresh
 * their state as a menu opens, and Select All reaching a plain text field. The chain test uses
 * small recording widgets, the menu tests real Qt menus and windows.
 */
#include "platform/ui/responder_chain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/main_menu_model.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// Deriving from both bases lets the chain find it by casting from QWidget.
class Responder : public QWidget, public ResponderTarget {
public:
    Responder(std::set<std::string> actions, bool enabled, QWidget* parent = nullptr)
        : QWidget(parent), actions_(std::move(actions)), enabled_(enabled) {}
    std::vector<std::string> performed;
    bool respondsToAction(std::string_view action) const override { return actions_.count(std::string(action)); }
    void performAction(std::string_view action, QObject*) override { performed.emplace_back(action); }
    bool validateAction(std::string_view) const override { return enabled_; }

private:
    std::set<std::string> actions_;
    bool enabled_;
};

TEST(ResponderChain, TheFirstResponderUpTheParentsTakesTheAction) {
    // Declared outermost first: locals are destroyed in reverse, so each child is gone before the
    // parent that would otherwise delete it.
    Responder outer({"delete:", "autoArrange:"}, true);
    Responder inner({"delete:"}, false, &outer);
    QWidget leaf(&inner);
    EXPECT_TRUE(sendAction("delete:", &leaf, nullptr));
    EXPECT_EQ(inner.performed, std::vector<std::string>{"delete:"});
    EXPECT_TRUE(outer.performed.empty());
    // inner takes the action, so its refusal is final, though outer also takes "delete:" and would
    // have allowed it.
    EXPECT_FALSE(validateAction("delete:", &leaf));
    EXPECT_TRUE(validateAction("autoArrange:", &leaf));
    EXPECT_TRUE(sendAction("autoArrange:", &leaf, nullptr));
    EXPECT_EQ(outer.performed, std::vector<std::string>{"autoArrange:"});
    EXPECT_FALSE(sendAction("print:", &leaf, nullptr));
    EXPECT_FALSE(validateAction("print:", &leaf));
    EXPECT_FALSE(validateAction("delete:", nullptr));
}

TEST(ResponderChain, MenuItemsTakeTheirStateAsTheMenuOpens) {
    MainMenuModel model;
    bool allowed = false;
    auto item = MenuItem::make("Tidy");
    item->setActionName("tidy:");
    // Captures allowed by reference, so changing the variable later changes the validator's
    // answer.
    item->setValidator([&] { return allowed; });
    model.insertItem({"Edit"}, item, "Paste");
    Menu* edit = model.menu({"Edit"});
    edit->update();
    EXPECT_FALSE(item->isEnabled());
    allowed = true;
    QMainWindow window;
    model.attach(window.menuBar());
    QMenu* qmenu = nullptr;
    for (QAction* a : window.menuBar()->actions()) {
        if (a->text() == QStringLiteral("Edit")) qmenu = a->menu();
    }
    ASSERT_TRUE(qmenu);
    // Sends the signal Qt emits before a menu appears, without popping one up. The item was
    // disabled by the last update, so only this can enable it.
    emit qmenu->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    // Detached while both the window and the model still exist.
    model.detach(window.menuBar());
}

TEST(ResponderChain, SelectAllFallsBackToTheFocusedTextField) {
    QMainWindow window;
    auto* field = new QLineEdit(QStringLiteral("Baryta"));
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Starts with nothing selected, so the selection at the end can only come from the action.
    field->deselect();
    // Focus arrives through the event loop, and the fallback needs a focused field.
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::focusWidget() == field; }));
    MenuItem* selectAll = MainMenuModel::shared().item({"Edit", "Select All"});
    ASSERT_TRUE(selectAll);
    EXPECT_EQ(selectAll->actionName(), "selectAll:");
    MainMenuModel::shared().menu({"Edit"})->update();
    EXPECT_TRUE(selectAll->isEnabled());
    // Neither QLineEdit nor QMainWindow is a ResponderTarget, so the chain finds no taker here and
    // the focused field must be reached another way.
    selectAll->perform();
    EXPECT_EQ(field->selectedText(), QStringLiteral("Baryta"));
}

}  // namespace
}  // namespace palomir
