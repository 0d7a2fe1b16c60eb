/*
 * Tests the trail in two ways: the text and search functions directly, and UIActionTrail through a
 * fixture that captures its log lines and published states. Node is a small widget tree whose
 * public fields the tests set to shape what clickLine, keyLine and findKeyEquivalentButton see.
 * The fixture fixes the clock and the time zone, so the session state can be compared as exact
 * text. Click and key cases are tables of rows, each with an event and the line it should give, or
 * none.
 */
#include "diagnostics/ui_action_trail.h"

#include <gtest/gtest.h>

#include <memory>

#include "diagnostics/plm_log.h"
#include "diagnostics/test_support/diagnostics_test_support.h"

namespace palomir {
namespace {

using namespace std::chrono;

// A widget tree for the walks.
class Node : public TrailNode {
public:
    Node(Kind kind, std::string className) : kind_(kind), className_(std::move(className)) {}
    // Takes ownership and returns a plain pointer to the child. That pointer stays valid as more
    // children are added, because the vector moves the unique_ptrs and not the nodes.
    Node* add(std::unique_ptr<Node> child) {
        child->parent_ = this;
        children_.push_back(std::move(child));
        return children_.back().get();
    }
    Kind kind() const override { return kind_; }
    const TrailNode* parent() const override { return parent_; }
    std::size_t childCount() const override { return children_.size(); }
    const TrailNode* child(std::size_t i) const override { return children_[i].get(); }
    std::string className() const override { return className_; }
    bool isEditable() const override { return editable; }
    bool isEnabled() const override { return enabled; }
    // Looks at the node and its ancestors, so setting hidden on a container hides what is inside
    // it.
    bool isHiddenOrInHiddenAncestor() const override {
        for (const Node* n = this; n; n = n->parent_) {
            if (n->hidden) return true;
        }
        return false;
    }
    bool isButton() const override { return button; }
    bool isPopUpButton() const override { return popUp; }
    bool isTableView() const override { return table; }
    std::optional<std::string> actionName() const override { return action; }
    std::optional<std::string> doubleActionName() const override { return doubleAction; }
    std::optional<std::string> targetClassName() const override { return target; }
    std::string rawLabel() const override { return label; }
    std::optional<int> hitRow() const override { return row; }
    std::string keyEquivalent() const override { return key; }
    unsigned keyEquivalentModifiers() const override { return keyModifiers; }

    // A fresh node is enabled and visible but has no role and no action, so a test sets just what
    // its case is about.
    bool editable = false, enabled = true, hidden = false, button = false, popUp = false, table = false;
    std::optional<std::string> action, doubleAction, target;
    std::string label, key;
    std::optional<int> row;
    unsigned keyModifiers = 0;

private:
    Kind kind_;
    std::string className_;
    // Not owning: the parent owns the child, and a root keeps null here, which ends the upward
    // walks.
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
};

// The action makes the button eligible for the key search; with the default empty key it still
// can't match there.
std::unique_ptr<Node> makeButton(std::string label, std::string action, std::string key = {}, unsigned mods = 0) {
    auto b = std::make_unique<Node>(TrailNode::Kind::control, "QPushButton");
    b->button = true;
    b->label = std::move(label);
    b->action = std::move(action);
    b->key = std::move(key);
    b->keyModifiers = mods;
    return b;
}

// A window that accepts input and has no default button. The root is not copied, so the tree must
// outlive the state.
TrailWindowState windowState(const TrailNode* root) {
    TrailWindowState s;
    s.window = {1, "Linearization", "", "LinearizationScreen"};
    s.contentRoot = root;
    return s;
}

TEST(UIActionTrail, LabelRule) {
    const std::string hundred(100, 'x');
    const std::string eighty(80, 'y');
    // 100 characters are over the limit: 79 stay and the ellipsis makes the 80th.
    EXPECT_EQ(cleanTrailLabel(hundred), std::string(79, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(cleanTrailLabel(eighty), eighty);
    EXPECT_EQ(cleanTrailLabel("two\nlines\r!"), "two lines !");
    std::string accented;
    // 81 characters in 162 bytes. The expected 79 * 2 = 158 bytes show that the limit counts
    // characters and that none is cut in half.
    for (int i = 0; i < 81; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(cleanTrailLabel(accented), accented.substr(0, 79 * 2) + "\xE2\x80\xA6");
    EXPECT_EQ(describeWindow({1, "", "", "W"}, false), "'(no title)'");
    // Without a title the last part of the path stands in for it.
    EXPECT_EQ(describeWindow({1, "", "/home/me/curve.quad", "W"}, true), "'curve.quad' (W)");
    EXPECT_EQ(describeControlAction("QPushButton", "", "clicked", std::nullopt), "QPushButton action=clicked");
    EXPECT_EQ(describeControlAction("QComboBox", "Ink", "activated", "InkScreen"),
              "QComboBox 'Ink' action=activated target=InkScreen");
}

class TrailTest : public ::testing::Test {
protected:
    // The publisher stores each state in published, and the clock stands still at 14:00 UTC on 7
    // March 2025.
    TrailTest()
        : log(std::nullopt),
          trail(
              &log, [this](const std::string& s) { published.push_back(s); },
              [] { return system_clock::time_point(sys_days{year{2025} / 3 / 7} + hours{14}); }) {}

    // Returns the captured "ui" messages without their time, label and category parts.
    std::vector<std::string> uiLines() {
        // Sends an empty task through the log's queue first, so that lines still waiting there are
        // captured before they are read.
        log.queue()->sync([] {});
        std::vector<std::string> out;
        const auto lines = syslog.lines();
        const auto messages = syslog.messages();
        // messages() yields one entry per captured line in the same order, so one index serves
        // both lists.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].category == "ui") out.push_back(messages[i]);
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse. The zone is set before anything is
    // logged and restored last, and the trail goes before the log it points to and the list it
    // publishes into.
    testing::ScopedTimeZone utc{"UTC"};
    testing::CapturingSystemLog syslog;
    PLMLog log;
    std::vector<std::string> published;
    UIActionTrail trail;
};

TEST_F(TrailTest, KeyWindowAndClosing) {
    int installs = 0;
    trail.installer = [&] { ++installs; };
    trail.install();
    // The second call must not run the installer again.
    trail.install();
    EXPECT_EQ(installs, 1);

    const TrailWindow a{1, "Alpha", "", "AlphaScreen"};
    const TrailWindow b{2, "Beta", "", "BetaScreen"};
    trail.windowDidBecomeKey(a);
    // The same window becoming key twice gives one log line and one published state.
    trail.windowDidBecomeKey(a);
    trail.windowWillClose(b);
    EXPECT_EQ(trail.keyWindowSummary(), "'Alpha' (AlphaScreen)");
    EXPECT_EQ(trail.lastKeyWindow(), 1u);  // another window's closing leaves it
    trail.windowWillBeginSheet(a);
    trail.windowDidEndSheet(a);
    trail.windowWillClose(a);
    EXPECT_EQ(trail.keyWindowSummary(), "none (closed 'Alpha' (AlphaScreen))");
    EXPECT_EQ(trail.lastKeyWindow(), std::nullopt);
    EXPECT_EQ(uiLines(), (std::vector<std::string>{"window active: 'Alpha' (AlphaScreen)",
                                                   "window closed: 'Beta' (BetaScreen)", "sheet opening on 'Alpha'",
                                                   "sheet closed on 'Alpha'", "window closed: 'Alpha' (AlphaScreen)"}));
    // One state for Alpha becoming key and one for its closing. Beta's closing and the two sheet
    // events are logged without publishing.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(
        published.back(),
        "Key window: none (closed 'Alpha' (AlphaScreen))\nLast action: none\nRecorded: 2025-03-07 14:00:00.000 Z");
}

TEST_F(TrailTest, MenuLines) {
    trail.menuDidSendAction("Open…", "File", "openDocument");
    // An empty menu title is treated like a missing one, so no " in ''" appears.
    trail.menuDidSendAction("Copy", std::string_view(""), std::nullopt);
    EXPECT_EQ(uiLines(), (std::vector<std::string>{"menu: 'Open…' in 'File' action=openDocument", "menu: 'Copy'"}));
    EXPECT_EQ(trail.lastAction(), "menu: 'Copy'");
    // Each menu action publishes once.
    EXPECT_EQ(published.size(), 2u);
    EXPECT_NE(published.back().find("\nLast action: menu: 'Copy'\n"), std::string::npos);
}

TEST_F(TrailTest, ClickWalk) {
    Node root(TrailNode::Kind::other, "QWidget");
    Node* ok = root.add(makeButton("OK", "accept"));
    // A plain view inside the button; a click on it has to climb to the parent.
    Node* inner = ok->add(std::make_unique<Node>(TrailNode::Kind::other, "QLabel"));

    Node* disabled = root.add(makeButton("Off", "nothing"));
    disabled->enabled = false;
    // The walk from here meets the disabled button and must end there, with no line.
    Node* insideDisabled = disabled->add(std::make_unique<Node>(TrailNode::Kind::other, "QLabel"));

    Node* combo = root.add(std::make_unique<Node>(TrailNode::Kind::control, "QComboBox"));
    combo->popUp = true;
    combo->action = "activated";
    combo->label = "Gloss";
    combo->target = "PrintScreen";
    // Editable text inside the combo box: clicking it means editing, so the box's own action isn't
    // reported.
    Node* editor = combo->add(std::make_unique<Node>(TrailNode::Kind::textField, "QLineEdit"));
    editor->editable = true;
    // The same kind of view but not editable, so the click counts for the combo box.
    Node* label = combo->add(std::make_unique<Node>(TrailNode::Kind::textField, "QLineEdit"));

    Node* table = root.add(std::make_unique<Node>(TrailNode::Kind::control, "QTableView"));
    table->table = true;
    // Only a double action is set. A single click finds no action on the table, moves on to the
    // root, which is no control, and gives no line.
    table->doubleAction = "openRow";
    table->row = 2;

    const auto w = windowState(&root);
    struct Row {
        const char* name;
        const TrailNode* hit;
        int clicks;
        std::optional<std::string> line;
    };
    // Each row is independent, since clickLine changes neither the tree nor the window state.
    const Row rows[] = {
        {"button", ok, 1, "click: QPushButton 'OK' action=accept in 'Linearization'"},
        {"label inside button", inner, 1, "click: QPushButton 'OK' action=accept in 'Linearization'"},
        {"double click", ok, 2, "double-click: QPushButton 'OK' action=accept in 'Linearization'"},
        {"triple click", ok, 3, std::nullopt},
        {"disabled stops the walk", insideDisabled, 1, std::nullopt},
        {"editable field in a control", editor, 1, std::nullopt},
        {"non-editable field in a control", label, 1,
         "pop-up opened: QComboBox 'Gloss' action=activated target=PrintScreen in 'Linearization'"},
        {"table double action", table, 2, "double-click: QTableView action=openRow row 2 in 'Linearization'"},
        {"table single click without action", table, 1, std::nullopt},
    };
    // The row's name is printed on failure to show which case broke.
    for (const auto& row : rows) EXPECT_EQ(clickLine(row.hit, row.clicks, w), row.line) << row.name;

    auto blocked = w;
    // The same click on OK that gives a line above gives none once the window takes no input.
    blocked.acceptsInput = false;
    EXPECT_FALSE(clickLine(ok, 1, blocked));

    trail.recordClick(ok, 1, w);
    // A triple click must add nothing to the log, so the one line expected below comes from the
    // first click.
    trail.recordClick(ok, 3, w);
    EXPECT_EQ(uiLines(), std::vector<std::string>{"click: QPushButton 'OK' action=accept in 'Linearization'"});
}

TEST_F(TrailTest, KeyLines) {
    Node root(TrailNode::Kind::other, "QWidget");
    Node* save = root.add(makeButton("Save", "save", "s", trailCtrl));
    // Its capital S is lowered by the search and so equals the key of Save. Only Shift separates
    // the two: modifiers 8 + 1 = 9 here against 8 there.
    Node* saveAs = root.add(makeButton("Save As", "saveAs", "S", trailCtrl | trailShift));
    Node* cancel = root.add(makeButton("Cancel", "reject", "\x1B", 0));
    (void)saveAs;
    (void)cancel;
    auto w = windowState(&root);
    // Return uses this button directly, without a key search.
    w.defaultButton = save;

    using Key = TrailKeyEvent::Key;
    struct Row {
        const char* name;
        TrailKeyEvent event;
        bool multiLineEditor;
        std::optional<std::string> line;
    };
    // For Ctrl+S the search goes from the last child back: Cancel has another key, Save As has the
    // right key but modifiers 9 instead of 8, and Save matches. Ctrl+Shift+S already stops at Save
    // As.
    const Row rows[] = {
        {"return with default button",
         {Key::returnKey, "\r", 0, false},
         false,
         "key Return: QPushButton 'Save' action=save in 'Linearization'"},
        {"return in a multi-line editor", {Key::returnKey, "\r", 0, false}, true, std::nullopt},
        {"return with a modifier", {Key::returnKey, "\r", trailCtrl, false}, false, std::nullopt},
        {"escape",
         {Key::escape, "\x1B", 0, false},
         false,
         "key Escape: QPushButton 'Cancel' action=reject in 'Linearization'"},
        {"ctrl+s",
         {Key::other, "s", trailCtrl, false},
         false,
         "key Ctrl+S: QPushButton 'Save' action=save in 'Linearization'"},
        {"ctrl+shift+s",
         {Key::other, "S", trailCtrl | trailShift, false},
         false,
         "key Ctrl+S: QPushButton 'Save As' action=saveAs in 'Linearization'"},
        {"plain s", {Key::other, "s", 0, false}, false, std::nullopt},
        {"auto-repeat", {Key::other, "s", trailCtrl, true}, false, std::nullopt},
        {"ctrl+alt+s matches nothing", {Key::other, "s", trailCtrl | trailAlt, false}, false, std::nullopt},
    };
    for (const auto& row : rows) {
        // A copy for each row, so the editor flag of one case doesn't carry over to the next.
        auto state = w;
        state.firstResponderIsEditableMultiLineText = row.multiLineEditor;
        EXPECT_EQ(keyLine(row.event, state), row.line) << row.name;
    }
    // With Save hidden nothing is left for Ctrl+S: Save As is still visible, but it needs Shift as
    // well.
    save->hidden = true;
    EXPECT_FALSE(keyLine({Key::other, "s", trailCtrl, false}, w));
}

TEST(UIActionTrail, ButtonSearchStopsAfter500Views) {
    Node root(TrailNode::Kind::other, "QWidget");
    // The search visits the last child first: a match placed first is seen last.
    Node* early = root.add(makeButton("Early", "go", "g", trailCtrl));
    // The root and the 600 labels come before the button, which would be the 602nd view examined.
    // The search gives up after 500.
    for (int i = 0; i < 600; ++i) root.add(std::make_unique<Node>(TrailNode::Kind::other, "QLabel"));
    EXPECT_EQ(findKeyEquivalentButton(&root, "g", trailCtrl), nullptr);
    Node small(TrailNode::Kind::other, "QWidget");
    Node* found = small.add(makeButton("Early", "go", "g", trailCtrl));
    // Here the button is the 12th view, after the root and ten labels, and well within the limit.
    for (int i = 0; i < 10; ++i) small.add(std::make_unique<Node>(TrailNode::Kind::other, "QLabel"));
    EXPECT_EQ(findKeyEquivalentButton(&small, "g", trailCtrl), found);
    (void)early;
}

TEST(UIActionTrail, WindowAcceptsInput) {
    // An attached sheet blocks input even with no modal window.
    EXPECT_FALSE(windowAcceptsInput(true, std::nullopt, {1}, false));
    EXPECT_TRUE(windowAcceptsInput(false, std::nullopt, {1}, false));
    EXPECT_TRUE(windowAcceptsInput(false, 3, {1, 2, 3}, false));
    // The modal window 9 is neither the window nor an ancestor, so the last argument decides; the
    // next check passes true for it.
    EXPECT_FALSE(windowAcceptsInput(false, 9, {1, 2, 3}, false));
    EXPECT_TRUE(windowAcceptsInput(false, 9, {1, 2, 3}, true));
    // Window 1 with ancestors 2 to 9. The modal window 8 is the seventh ancestor and still counts;
    // 9 is the eighth and lies just past the limit.
    std::vector<std::uintptr_t> chain{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_TRUE(windowAcceptsInput(false, 8, chain, false));
    EXPECT_FALSE(windowAcceptsInput(false, 9, chain, false));
}

}  // namespace
}  // namespace palomir
