/*
 * Checks that menu changes made in the model show up in the QMenuBar of each attached window, and
 * that choosing an entry there gets back to the model's actions. Tests change the model through
 * title paths, then read the resulting QActions through small lookup helpers. Emitting aboutToShow
 * by hand stands in for a user opening a menu, which runs the rebuild hooks and validators.
 * Property and structure changes are checked at once, while triggered actions and window
 * activation are waited for with processEventsUntil. The later tests add real ScreenWindows, whose
 * activation decides which items are enabled and where commands go.
 */
#include "platform/ui/main_menu_model.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include "platform/ui/responder_chain.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

// The title must match exactly. Null means either that no entry has this title or that the entry
// found holds no submenu.
QMenu* topMenu(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions()) {
        if (a->text() == title) return a->menu();
    }
    return nullptr;
}

// Separators become "---", so one list comparison checks order, grouping and titles together.
// Indentation is part of the text, so it shows as leading spaces. The container is dereferenced
// unchecked and must not be null.
QStringList texts(const QWidget* container) {
    QStringList result;
    for (QAction* a : container->actions()) result << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return result;
}

// Gives the first match, or null when absent; the removal checks rely on that null.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

class MainMenuModelTest : public ::testing::Test {
protected:
    QMenuBar* openWindow() {
        // Each window sits behind its own unique_ptr, so the QMenuBar pointers handed out earlier
        // stay valid when the vector grows.
        windows.push_back(std::make_unique<QMainWindow>());
        model.attach(windows.back()->menuBar());
        windows.back()->show();
        return windows.back()->menuBar();
    }
    // Declared before the windows so that it is destroyed after them: members go in reverse order,
    // and the model outlives the bars attached to it.
    MainMenuModel model;
    std::vector<std::unique_ptr<QMainWindow>> windows;
};

TEST_F(MainMenuModelTest, StartsWithTheStandardMenusInEveryWindow) {
    QMenuBar* bar = openWindow();
    EXPECT_EQ(texts(bar), (QStringList{"File", "Edit", "Window", "Help"}));
    QMenu* file = topMenu(bar, "File");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(texts(file), (QStringList{"Open\u2026", "Open Recent", "---", "Close", "---", "Quit"}));
    // The same path names two things: item() gives the entry in File, menu() the submenu that
    // entry holds.
    ASSERT_NE(model.item({"File", "Open Recent"}), nullptr);
    EXPECT_NE(model.menu({"File", "Open Recent"}), nullptr);
    EXPECT_EQ(model.menu({"File", "Nope"}), nullptr);
    EXPECT_EQ(model.item({"Tools", "Open Recent"}), nullptr);
}

TEST_F(MainMenuModelTest, ItemInsertedAfterOpenRecentAppearsInEveryWindow) {
    std::vector<QMenuBar*> bars{openWindow(), openWindow()};
    int runs = 0;
    ASSERT_NE(model.insertItem({"File"}, MenuItem::make("Load Test Chart", [&] { ++runs; }), "Open Recent"), nullptr);
    bars.push_back(openWindow());  // attached after the change

    for (QMenuBar* bar : bars) {
        QStringList file = texts(topMenu(bar, "File"));
        // Stops the test before the indexing below could run past the end. Open… is at 0, so the
        // anchor is at 1 and the new item at 2.
        ASSERT_GE(file.size(), 3);
        EXPECT_EQ(file[1], "Open Recent");
        EXPECT_EQ(file[2], "Load Test Chart");
    }
    actionNamed(topMenu(bars[1], "File"), "Load Test Chart")->trigger();
    // Waits because the action need not have run by the time trigger() returns.
    ASSERT_TRUE(testing::processEventsUntil([&] { return runs == 1; }));

    // Unknown anchor: appended; unknown menu: refused.
    model.insertItem({"Help"}, MenuItem::make("Report a Problem…"), "No Such Item");
    EXPECT_EQ(texts(topMenu(bars[0], "Help")).last(), "Report a Problem…");
    EXPECT_EQ(model.insertItem({"Nope"}, MenuItem::make("X"), "Y"), nullptr);

    // Properties and removal follow the model.
    MenuItem* item = model.item({"File", "Load Test Chart"});
    // No events are processed between this change and the check, so the bars must be up to date
    // when the setter returns.
    item->setEnabled(false);
    for (QMenuBar* bar : bars) EXPECT_FALSE(actionNamed(topMenu(bar, "File"), "Load Test Chart")->isEnabled());
    // The test keeps no shared_ptr to this item, so the raw pointer must not be used after the
    // removal.
    model.menu({"File"})->removeItem(item);
    for (QMenuBar* bar : bars) EXPECT_EQ(actionNamed(topMenu(bar, "File"), "Load Test Chart"), nullptr);
}

TEST_F(MainMenuModelTest, SubmenuIsRebuiltJustBeforeItOpens) {
    QMenuBar* bar = openWindow();
    auto holder = MenuItem::make("Load Test Chart");
    auto charts = std::make_shared<Menu>("Load Test Chart");
    int generation = 0;
    // Each run adds one chart more than the last, so the chart count tells how often the hook ran:
    // one after the first opening, two after the second.
    charts->setNeedsUpdate([&](Menu& menu) {
        ++generation;
        menu.removeAllItems();
        auto header = MenuItem::make("Your Charts");
        header->setEnabled(false);
        menu.addItem(header);
        for (int i = 0; i < generation; ++i) {
            auto chart = MenuItem::make("Chart " + std::to_string(i));
            // One level is drawn as four spaces, hence "    Chart 0" in the expected texts.
            chart->setIndentationLevel(1);
            menu.addItem(chart);
        }
        menu.addItem(MenuItem::separator());
        // Rebuilding its own menu from an action must be safe.
        menu.addItem(MenuItem::make("Rebuild", [&menu] { menu.update(); }));
    });
    holder->setSubmenu(charts);
    model.insertItem({"File"}, holder, "Open Recent");

    // The submenu has no items yet but must already have a QMenu, since that menu's aboutToShow is
    // what starts the rebuild.
    QMenu* sub = actionNamed(topMenu(bar, "File"), "Load Test Chart")->menu();
    ASSERT_NE(sub, nullptr);
    emit sub->aboutToShow();
    // Looked up again, as the rebuild may have replaced the QMenu.
    sub = actionNamed(topMenu(bar, "File"), "Load Test Chart")->menu();
    EXPECT_EQ(texts(sub), (QStringList{"Your Charts", "    Chart 0", "---", "Rebuild"}));
    EXPECT_FALSE(sub->actions()[0]->isEnabled());

    // The action calls update(), whose hook removes the very item being run and raises generation
    // from 1 to 2. The same QMenu pointer is read afterwards, so the menu must survive its own
    // rebuild.
    actionNamed(sub, "Rebuild")->trigger();
    ASSERT_TRUE(testing::processEventsUntil([&] { return generation == 2; }));
    EXPECT_EQ(texts(sub), (QStringList{"Your Charts", "    Chart 0", "    Chart 1", "---", "Rebuild"}));
}

TEST_F(MainMenuModelTest, FindsItemsDepthFirstAndKeepsShortcuts) {
    QMenuBar* bar = openWindow();
    auto nested = std::make_shared<Menu>("More");
    nested->addItem(MenuItem::make("Deep"));
    auto holder = MenuItem::make("More");
    holder->setSubmenu(nested);
    model.menu({"Edit"})->addItem(holder);
    MenuItem* deep = model.findItem("Deep");
    ASSERT_NE(deep, nullptr);
    // The parent is the menu directly holding the item, not the Edit menu further up.
    EXPECT_EQ(deep->parentMenu(), nested.get());
    EXPECT_EQ(model.findItem("Missing"), nullptr);
    EXPECT_EQ(actionNamed(topMenu(bar, "File"), "Quit")->shortcut(), QKeySequence("Ctrl+Q"));
}

// An item one window installs in the shared menus asks the key window; a window's own menu
// counts its window as key while it is brought up to date, and every window's items follow
// a change of the key window before any menu opens, so shortcuts do too.
TEST_F(MainMenuModelTest, ItemsFollowTheWindowWhoseMenuOpensAndTheKeyWindow) {
    auto own = std::make_unique<ScreenWindow>(std::make_unique<Screen>(), nullptr, &model);
    auto other = std::make_unique<ScreenWindow>(std::make_unique<Screen>(), nullptr, &model);
    ScreenWindow* ownRaw = own.get();
    auto item = MenuItem::make(
        "Own Command", [] {}, "Ctrl+J");
    // The pointer is only compared, never dereferenced, so the validator may outlive the window.
    item->setValidator([ownRaw] { return WindowRegistry::shared().keyWindow() == ownRaw; });
    model.menu({"File"})->addItem(item);
    own->show();
    other->show();

    other->activateWindow();
    // Activation arrives through the event loop, so the item's state means nothing until Qt
    // reports the new active window.
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == other.get(); }));
    EXPECT_FALSE(item->isEnabled());
    own->activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == ownRaw; }));
    EXPECT_TRUE(item->isEnabled());  // no menu was opened
    EXPECT_TRUE(actionNamed(topMenu(own->menuBar(), "File"), "Own Command")->isEnabled());

    // The other window's menu, opened while this one is still key, shows the other's state.
    emit topMenu(other->menuBar(), "File")->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(actionNamed(topMenu(other->menuBar(), "File"), "Own Command")->isEnabled());
    emit topMenu(own->menuBar(), "File")->aboutToShow();
    EXPECT_TRUE(actionNamed(topMenu(own->menuBar(), "File"), "Own Command")->isEnabled());
    // Opening the other window's menu counted that window as key only for the validation; the real
    // key window never changed.
    EXPECT_EQ(WindowRegistry::shared().keyWindow(), ownRaw);
}

// A screen with an Open of its own, as the print layout has.
class OpeningScreen : public Screen, public ResponderTarget {
public:
    bool respondsToAction(std::string_view action) const override { return action == "openDocument:"; }
    // The name can be ignored because respondsToAction accepts just one.
    void performAction(std::string_view, QObject*) override { ++opened; }
    int opened = 0;
};

// Open asks the key window's screen, whatever has the focus, else runs the shell's panel;
// Close closes the key window through its own close; the Window menu lists the shown windows,
// the key one checked, before what the shell adds.
TEST_F(MainMenuModelTest, OpenCloseAndTheWindowListFollowTheKeyWindow) {
    auto opening = std::make_unique<ScreenWindow>(std::make_unique<OpeningScreen>(), nullptr, &model);
    auto plain = std::make_unique<ScreenWindow>(std::make_unique<Screen>(), nullptr, &model);
    // Never shown, so its title must be missing from the window list below.
    auto hidden = std::make_unique<ScreenWindow>(std::make_unique<Screen>(), nullptr, &model);
    opening->setWindowTitle("Opening");
    plain->setWindowTitle("Plain");
    hidden->setWindowTitle("Hidden");
    auto* screen = static_cast<OpeningScreen*>(opening->screen());
    auto* field = new QLineEdit(screen);
    opening->show();
    plain->show();
    MenuItem* open = model.item({"File", "Open\u2026"});
    MenuItem* close = model.item({"File", "Close"});
    ASSERT_TRUE(open && close);
    EXPECT_EQ(close->keyEquivalent(), "Ctrl+W");
    int fallbacks = 0;
    // Opens the window's File menu to have the validators asked for that window, then looks the
    // menu up again and reports whether Open is enabled.
    auto openIn = [&](QMainWindow* window) {
        emit topMenu(window->menuBar(), "File")->aboutToShow();
        return actionNamed(topMenu(window->menuBar(), "File"), "Open\u2026")->isEnabled();
    };

    // Without the shell's panel only a window with an Open of its own enables it.
    EXPECT_TRUE(openIn(opening.get()));
    EXPECT_FALSE(openIn(plain.get()));
    model.setOpenFallback([&] { ++fallbacks; });
    EXPECT_TRUE(openIn(plain.get()));

    opening->activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == opening.get(); }));
    // Focus goes to a line edit inside the screen, so Open has to get past the focused widget to
    // reach the screen.
    field->setFocus();
    open->perform();
    EXPECT_EQ(screen->opened, 1);
    EXPECT_EQ(fallbacks, 0);
    plain->activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == plain.get(); }));
    // With the plain window key, the screen's count stays at 1 and the fallback's goes from 0 to
    // 1.
    open->perform();
    EXPECT_EQ(screen->opened, 1);
    EXPECT_EQ(fallbacks, 1);

    std::vector<std::shared_ptr<MenuItem>> extras{MenuItem::make("Shell Item")};
    model.setWindowMenuExtras([&](const Menu&) { return extras; });
    emit topMenu(plain->menuBar(), "Window")->aboutToShow();
    EXPECT_EQ(texts(topMenu(plain->menuBar(), "Window")),
              (QStringList{"Minimize", "---", "Opening", "Plain", "---", "Shell Item"}));
    QAction* checked = actionNamed(topMenu(plain->menuBar(), "Window"), "Plain");
    EXPECT_TRUE(checked->isCheckable() && checked->isChecked());
    EXPECT_FALSE(actionNamed(topMenu(plain->menuBar(), "Window"), "Opening")->isChecked());
    // Asked again, the list is rebuilt, not repeated.
    emit topMenu(plain->menuBar(), "Window")->aboutToShow();
    // Entries left over from the first rebuild would push the count above 6.
    EXPECT_EQ(texts(topMenu(plain->menuBar(), "Window")).size(), 6);
    // Window entries are titled after their windows, so a title path finds one; performing it
    // activates that window.
    model.item({"Window", "Opening"})->perform();
    EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == opening.get(); }));

    close->perform();
    // Read through the unique_ptr that still owns the window, so closing must hide it without
    // deleting it.
    EXPECT_FALSE(opening->isVisible());
    EXPECT_TRUE(plain->isVisible());
    // Both callbacks capture locals of this test by reference, while the model belongs to the
    // fixture and outlives them, so they are cleared before the locals go.
    model.setOpenFallback({});
    model.setWindowMenuExtras({});
}

}  // namespace
}  // namespace palomir
