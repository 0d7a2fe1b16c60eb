/*
 * Turns window, menu, mouse and key events into one-line texts, logs them, and keeps a short
 * session state that it hands to a publisher. clickLine and keyLine work from the nodes and window
 * state they are given and return a line, or nothing when the event deserves none. recordClick and
 * recordKey pass such a line on to recordUserAction, which menu actions reach as well. Window
 * events are logged directly and change the session state when the key window changes. The key
 * window's id, its summary and the last action live in UIActionTrail, and no lock guards them.
 */
#include "diagnostics/ui_action_trail.h"

#include <algorithm>

#include "diagnostics/crash_reporting.h"
#include "diagnostics/diagnostic_text.h"
#include "diagnostics/plm_log.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

constexpr std::size_t kMaxLabelCharacters = 80;
// Counts the hit view itself, so the walk reaches at most five ancestors.
constexpr int kClickWalkViews = 6;
constexpr int kKeySearchViews = 500;
constexpr int kModalAncestors = 7;

// UTF-8 continuation bytes have the form 10xxxxxx; counting the bytes that don't counts code
// points.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Changes a to z and leaves other bytes alone, so multi-byte UTF-8 characters come through intact.
std::string uppercaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string describeNode(const TrailNode& node, const std::string& action) {
    return describeControlAction(node.className(), cleanTrailLabel(node.rawLabel()), action, node.targetClassName());
}

}  // namespace

std::string cleanTrailLabel(std::string_view text) {
    const std::string clean = singleLineText(text);
    // Count characters (code points), not bytes.
    std::size_t characters = 0;
    // Stays at the full size until an 80th character turns up.
    std::size_t cut = clean.size();
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(clean[i]))) continue;
        // The 80th character starts here; cutting before it leaves 79 and room for the ellipsis.
        // With 81 two-byte characters the cut is at byte 158, so no character is split.
        if (characters == kMaxLabelCharacters - 1) cut = i;
        ++characters;
    }
    // Exactly 80 characters fit unchanged, although cut was already set for them.
    if (characters <= kMaxLabelCharacters) return clean;
    return clean.substr(0, cut) + "\xE2\x80\xA6";
}

// Falls back from the title to the file name, then to a fixed text. A path that ends in a slash
// gives an empty name and so also ends as "(no title)".
std::string describeWindow(const TrailWindow& window, bool includeController) {
    std::string title = window.title;
    if (title.empty() && !window.representedFilePath.empty()) {
        const auto slash = window.representedFilePath.find_last_of('/');
        title = slash == std::string::npos ? window.representedFilePath : window.representedFilePath.substr(slash + 1);
    }
    if (title.empty()) title = "(no title)";
    std::string out = "'" + cleanTrailLabel(title) + "'";
    if (includeController) out += " (" + window.controllerClassName + ")";
    return out;
}

std::string describeControlAction(std::string_view className, std::string_view label, std::string_view actionName,
                                  std::optional<std::string_view> targetClassName) {
    std::string out(className);
    if (!label.empty()) out += " '" + std::string(label) + "'";
    out += " action=" + std::string(actionName);
    if (targetClassName) out += " target=" + std::string(*targetClassName);
    return out;
}

// A negative row counts as no row; row 0 is a real one and gives " row 0".
std::string tableRowSuffix(std::optional<int> row) {
    if (!row || *row < 0) return {};
    return " row " + std::to_string(*row);
}

// An attached sheet decides first, even for a window that works when modal. The list must start
// with the window itself, followed by its ancestors from the nearest outwards.
bool windowAcceptsInput(bool hasAttachedSheet, std::optional<std::uintptr_t> modalWindow,
                        const std::vector<std::uintptr_t>& windowAndAncestors, bool worksWhenModal) {
    if (hasAttachedSheet) return false;
    if (!modalWindow) return true;
    // One entry for the window plus seven ancestors: of nine entries the first eight are compared,
    // and the ninth can't match.
    const std::size_t compared = std::min<std::size_t>(windowAndAncestors.size(), 1 + kModalAncestors);
    for (std::size_t i = 0; i < compared; ++i) {
        if (windowAndAncestors[i] == *modalWindow) return true;
    }
    return worksWhenModal;
}

// The key must arrive in lower case, because only the button's own equivalent is lowered before
// the comparison. A null root finds nothing.
const TrailNode* findKeyEquivalentButton(const TrailNode* root, std::string_view key, unsigned modifiers) {
    if (!root) return nullptr;
    constexpr unsigned mask = trailShift | trailMeta | trailAlt | trailCtrl;
    // Depth-first, last child first; children are reached by index so a wide window costs
    // no more than the views actually examined.
    struct Frame {
        // A node on the current path and how many of its children are still to be visited.
        const TrailNode* node;
        std::size_t remaining;
    };
    // Requires an action name, which lets keyLine dereference actionName() on the result without
    // testing it again. Modifier bits outside the mask are ignored on both sides.
    auto examine = [&](const TrailNode* node) {
        if (!node->isButton() || !node->isEnabled() || node->isHiddenOrInHiddenAncestor() || !node->actionName()) {
            return false;
        }
        const std::string equivalent = node->keyEquivalent();
        return !equivalent.empty() && asciiLowerCased(equivalent) == key &&
               (node->keyEquivalentModifiers() & mask) == (modifiers & mask);
    };
    // The root counts towards the limit, so at most 499 descendants are examined.
    int examined = 1;
    if (examine(root)) return root;
    std::vector<Frame> stack{{root, root->childCount()}};
    // Popping a finished frame costs nothing from the limit; examining a view does.
    while (!stack.empty() && examined < kKeySearchViews) {
        Frame& top = stack.back();
        if (top.remaining == 0) {
            stack.pop_back();
            continue;
        }
        // The decrement turns the number of children left into the next index: with three children
        // the order is 2, 1, 0. The result is used unchecked, so child() must return a node for
        // each index below childCount().
        const TrailNode* node = top.node->child(--top.remaining);
        ++examined;
        if (examine(node)) return node;
        // May reallocate the stack and invalidate top, which is not used after this. A node that
        // failed the check is still descended into, since a button may sit below it.
        stack.push_back({node, node->childCount()});
    }
    return nullptr;
}

// Walks from the hit view up through its parents to the nearest control with something to report,
// so a click on a label inside a button is credited to the button.
std::optional<std::string> clickLine(const TrailNode* hit, int clickCount, const TrailWindowState& window) {
    if (clickCount > 2 || !window.acceptsInput || !hit) return std::nullopt;
    const std::string in = " in " + describeWindow(window.window, false);
    bool editableTextSeen = false;
    const TrailNode* node = hit;
    for (int looked = 0; node && looked < kClickWalkViews; ++looked, node = node->parent()) {
        switch (node->kind()) {
        case TrailNode::Kind::textField:
            if (node->isEditable()) editableTextSeen = true;
            break;
        case TrailNode::Kind::control: {
            // A disabled control ends the walk; otherwise the click would be credited to an
            // enabled control further out.
            if (!node->isEnabled()) return std::nullopt;
            // Tested before the editable-text rule, so a double-click that starts in an editable
            // field inside a table still reports the table's double action.
            if (clickCount == 2 && node->isTableView() && node->doubleActionName()) {
                return "double-click: " + describeNode(*node, *node->doubleActionName()) +
                       tableRowSuffix(node->hitRow()) + in;
            }
            // A click into editable text places the caret and doesn't trigger the control around
            // it.
            if (editableTextSeen) return std::nullopt;
            if (const auto action = node->actionName()) {
                // The pop-up wording wins over the click count, so a double-click on a pop-up
                // reads "pop-up opened: " too.
                const char* prefix = node->isPopUpButton() ? "pop-up opened: "
                                     : clickCount == 2     ? "double-click: "
                                                           : "click: ";
                return prefix + describeNode(*node, *action) +
                       (node->isTableView() ? tableRowSuffix(node->hitRow()) : std::string()) + in;
            }
            editableTextSeen = false;
            break;
        }
        case TrailNode::Kind::other: break;
        }
    }
    return std::nullopt;
}

// Return and Escape count just without modifiers; other keys need Ctrl. Repeats from a held key
// are dropped so that they don't flood the trail.
std::optional<std::string> keyLine(const TrailKeyEvent& event, const TrailWindowState& window) {
    if (event.autoRepeat || !window.acceptsInput) return std::nullopt;
    const std::string in = " in " + describeWindow(window.window, false);
    constexpr unsigned mask = trailShift | trailMeta | trailAlt | trailCtrl;
    const unsigned modifiers = event.modifiers & mask;
    if (event.key == TrailKeyEvent::Key::returnKey && modifiers == 0) {
        // Here Return inserts a line break and doesn't press the default button.
        if (window.firstResponderIsEditableMultiLineText) return std::nullopt;
        const TrailNode* button = window.defaultButton;
        if (button && button->isButton() && button->isEnabled()) {
            if (const auto action = button->actionName()) return "key Return: " + describeNode(*button, *action) + in;
        }
        return std::nullopt;
    }
    if (event.key == TrailKeyEvent::Key::escape && modifiers == 0) {
        if (const TrailNode* button = findKeyEquivalentButton(window.contentRoot, "\x1B", 0)) {
            return "key Escape: " + describeNode(*button, *button->actionName()) + in;
        }
        return std::nullopt;
    }
    // Modifiers besides Ctrl take part in the search, but the line names only Ctrl: Ctrl+Shift+S
    // reads "key Ctrl+S", and the button's description tells the two apart.
    if (event.key == TrailKeyEvent::Key::other && (modifiers & trailCtrl)) {
        const std::string characters = asciiLowerCased(event.charactersIgnoringModifiers);
        if (characters.empty()) return std::nullopt;
        if (const TrailNode* button = findKeyEquivalentButton(window.contentRoot, characters, modifiers)) {
            return "key Ctrl+" + uppercaseAscii(characters) + ": " + describeNode(*button, *button->actionName()) + in;
        }
    }
    return std::nullopt;
}

// Allocated once and not deleted, so the reference stays usable while other static objects are
// destroyed at exit.
UIActionTrail& UIActionTrail::shared() {
    static UIActionTrail* instance = new UIActionTrail();
    return *instance;
}

// The log isn't owned and must outlive the trail; null means the shared log, looked up for each
// line. An empty publisher is replaced here, so publishSessionState can call it unchecked.
UIActionTrail::UIActionTrail(PLMLog* log, Publisher publisher, Clock clock)
    : log_(log),
      publisher_(publisher ? std::move(publisher) : Publisher([](const std::string& text) {
          CrashReporting::shared().updateSessionState(text);
      })),
      clock_(std::move(clock)) {}

// The flag is set before the installer runs, so a nested call returns at once. The installer has
// to be in place before the first call, as later calls do nothing.
void UIActionTrail::install() {
    if (isInstalled_) return;
    isInstalled_ = true;
    if (installer) installer();
}

void UIActionTrail::logLine(const std::string& line) {
    (log_ ? *log_ : PLMLog::shared()).log(PLMLogLevel::info, PLMLogCategory::ui, line);
}

// A repeat for the same id is dropped, so the summary keeps the title the window had when it
// became key.
void UIActionTrail::windowDidBecomeKey(const TrailWindow& window) {
    if (lastKeyWindow_ == window.id) return;
    lastKeyWindow_ = window.id;
    keyWindowSummary_ = describeWindow(window, true);
    logLine("window active: " + keyWindowSummary_);
    publishSessionState();
}

void UIActionTrail::windowWillClose(const TrailWindow& window) {
    const std::string description = describeWindow(window, true);
    logLine("window closed: " + description);
    // Another window's closing is logged but leaves the state alone. Clearing the id lets a later
    // window with the same id be reported again.
    if (lastKeyWindow_ == window.id) {
        lastKeyWindow_.reset();
        keyWindowSummary_ = "none (closed " + description + ")";
        publishSessionState();
    }
}

// Sheets are not part of the session state, so nothing is published.
void UIActionTrail::windowWillBeginSheet(const TrailWindow& window) {
    logLine("sheet opening on " + describeWindow(window, false));
}

void UIActionTrail::windowDidEndSheet(const TrailWindow& window) {
    logLine("sheet closed on " + describeWindow(window, false));
}

void UIActionTrail::menuDidSendAction(std::string_view itemTitle, std::optional<std::string_view> menuTitle,
                                      std::optional<std::string_view> actionName) {
    std::string line = "menu: '" + cleanTrailLabel(itemTitle) + "'";
    if (menuTitle && !menuTitle->empty()) line += " in '" + cleanTrailLabel(*menuTitle) + "'";
    if (actionName) line += " action=" + std::string(*actionName);
    recordUserAction(line);
}

void UIActionTrail::recordUserAction(const std::string& line) {
    logLine(line);
    // Line breaks are taken out because the session state is itself split into lines.
    lastAction_ = singleLineText(line);
    publishSessionState();
}

void UIActionTrail::recordClick(const TrailNode* hit, int clickCount, const TrailWindowState& window) {
    if (auto line = clickLine(hit, clickCount, window)) recordUserAction(*line);
}

void UIActionTrail::recordKey(const TrailKeyEvent& event, const TrailWindowState& window) {
    if (auto line = keyLine(event, window)) recordUserAction(*line);
}

// The time is that of the call, not of the last action.
std::string UIActionTrail::sessionStateText() const {
    return "Key window: " + keyWindowSummary_ + "\nLast action: " + lastAction_ +
           "\nRecorded: " + formatDate(clock_.now(), DatePattern::logLine);
}

void UIActionTrail::publishSessionState() { publisher_(sessionStateText()); }

}  // namespace palomir
