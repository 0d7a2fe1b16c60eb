#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/foundation/clock.h"

namespace palomir {

class PLMLog;

// The UI action trail's engine, free of any toolkit: it keeps the key window and the last
// user action, turns what the user did into one short line each (logged in category "ui"),
// and after every change publishes a three-line session state to crash reporting.
// The application shell feeds it from the toolkit's events (an application event filter that
// only observes) through the record calls and the TrailNode adapter below. Main thread only.

// The label rule: CR and LF become spaces; more than 80 characters become 79 and "…".
std::string cleanTrailLabel(std::string_view text);

// What the trail needs to know of a window.
struct TrailWindow {
    std::uintptr_t id = 0;  // identity only; the trail never dereferences it
    std::string title;
    std::string representedFilePath;  // used when the title is empty
    std::string controllerClassName;  // the content screen's class, else the window's
};
// "'title'" and, with the controller, " (ClassName)".
std::string describeWindow(const TrailWindow& window, bool includeController);
// "ClassName 'label' action=name target=TargetClass" (label and target only when known).
std::string describeControlAction(std::string_view className, std::string_view label, std::string_view actionName,
                                  std::optional<std::string_view> targetClassName);
// " row N", or empty for no row.
std::string tableRowSuffix(std::optional<int> row);

// Modifier bits as the trail compares them (the toolkit's Ctrl is the "command" key).
enum TrailModifier : unsigned { trailShift = 1, trailMeta = 2, trailAlt = 4, trailCtrl = 8 };

// A view as the trail walks it; the shell adapts its widgets to this.
class TrailNode {
public:
    enum class Kind { textField, control, other };
    virtual ~TrailNode() = default;
    virtual Kind kind() const = 0;
    virtual const TrailNode* parent() const = 0;
    virtual std::size_t childCount() const = 0;
    virtual const TrailNode* child(std::size_t index) const = 0;
    virtual std::string className() const = 0;
    virtual bool isEditable() const { return false; }  // text fields
    virtual bool isEnabled() const { return true; }
    virtual bool isHiddenOrInHiddenAncestor() const { return false; }
    virtual bool isButton() const { return false; }
    virtual bool isPopUpButton() const { return false; }
    virtual bool isTableView() const { return false; }
    virtual std::optional<std::string> actionName() const { return std::nullopt; }
    virtual std::optional<std::string> doubleActionName() const { return std::nullopt; }
    virtual std::optional<std::string> targetClassName() const { return std::nullopt; }
    virtual std::string rawLabel() const { return {}; }                 // the first non-empty label source
    virtual std::optional<int> hitRow() const { return std::nullopt; }  // tables: the clicked row
    virtual std::string keyEquivalent() const { return {}; }
    virtual unsigned keyEquivalentModifiers() const { return 0; }
};

// The clicked or keyed window's situation, as the shell sees it.
struct TrailWindowState {
    TrailWindow window;
    bool acceptsInput = true;  // see windowAcceptsInput
    const TrailNode* contentRoot = nullptr;
    const TrailNode* defaultButton = nullptr;
    bool firstResponderIsEditableMultiLineText = false;
};

// False with a sheet attached; true without a modal window; else true when the modal window
// is the window or one of its first seven ancestors, otherwise worksWhenModal.
bool windowAcceptsInput(bool hasAttachedSheet, std::optional<std::uintptr_t> modalWindow,
                        const std::vector<std::uintptr_t>& windowAndAncestors, bool worksWhenModal);

// The first enabled, visible button with an action whose key equivalent is `key` (lower case)
// and whose modifiers agree, depth-first from the root, last child first, 500 views at most.
const TrailNode* findKeyEquivalentButton(const TrailNode* root, std::string_view key, unsigned modifiers);

// The line for a click at `hit`, or none.
std::optional<std::string> clickLine(const TrailNode* hit, int clickCount, const TrailWindowState& window);

struct TrailKeyEvent {
    enum class Key { returnKey, escape, other };
    Key key = Key::other;
    std::string charactersIgnoringModifiers;
    unsigned modifiers = 0;
    bool autoRepeat = false;
};
// The line for a key press, or none.
std::optional<std::string> keyLine(const TrailKeyEvent& event, const TrailWindowState& window);

class UIActionTrail {
public:
    using Publisher = std::function<void(const std::string& sessionState)>;

    static UIActionTrail& shared();
    // Defaults: PLMLog::shared(), CrashReporting::shared().updateSessionState, the system clock.
    explicit UIActionTrail(PLMLog* log = nullptr, Publisher publisher = {}, Clock clock = {});

    // The toolkit hook-up; the shell sets it. install() runs it once.
    std::function<void()> installer;
    void install();
    bool isInstalled() const { return isInstalled_; }

    void windowDidBecomeKey(const TrailWindow& window);
    // Windows of the toolkit's own (popups, tooltips, menus) are not reported at all.
    void windowWillClose(const TrailWindow& window);
    void windowWillBeginSheet(const TrailWindow& window);
    void windowDidEndSheet(const TrailWindow& window);
    void menuDidSendAction(std::string_view itemTitle, std::optional<std::string_view> menuTitle,
                           std::optional<std::string_view> actionName);
    // A click or key line built by clickLine/keyLine.
    void recordUserAction(const std::string& line);
    void recordClick(const TrailNode* hit, int clickCount, const TrailWindowState& window);
    void recordKey(const TrailKeyEvent& event, const TrailWindowState& window);

    std::string sessionStateText() const;
    void publishSessionState();

    const std::string& keyWindowSummary() const { return keyWindowSummary_; }
    const std::string& lastAction() const { return lastAction_; }
    std::optional<std::uintptr_t> lastKeyWindow() const { return lastKeyWindow_; }

private:
    void logLine(const std::string& line);

    PLMLog* log_;
    Publisher publisher_;
    Clock clock_;
    bool isInstalled_ = false;
    std::optional<std::uintptr_t> lastKeyWindow_;
    std::string keyWindowSummary_ = "none";
    std::string lastAction_ = "none";
};

}  // namespace palomir
