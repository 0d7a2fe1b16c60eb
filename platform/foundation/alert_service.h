#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

enum class AlertStyle { warning, informational, critical };

// A round colour sample in front of a text field (sRGB components 0…1, diameter in points).
struct AlertSwatch {
    double red = 0, green = 0, blue = 0;
    double diameter = 14;
};

// One editable line under the alert's texts.
struct AlertTextField {
    std::string label;                  // leading label ("Rows:"); empty for none
    std::optional<AlertSwatch> swatch;  // leading colour sample, after the label when both are set
    std::string placeholder;
    std::string initialText;
    int width = 220;
    int height = 24;
};

struct AlertCheckbox {
    std::string title;
    bool on = false;
};

struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // in order; the first is the default. Empty means {"OK"}.
    // In order; the first takes the initial focus with its text selected.
    std::vector<AlertTextField> textFields;
    std::optional<AlertCheckbox> checkbox;
};

struct AlertResponse {
    int button = 0;                  // index of the button pressed
    std::vector<std::string> texts;  // one per text field, as the user left it
    bool checkboxOn = false;         // the check box's state (false without one)
};

// A window that alerts may be attached to as sheets. Opaque outside platform/ui, which
// makes it from a window widget and maps it back.
class AlertParent {
public:
    AlertParent() = default;
    explicit AlertParent(const void* window) : window_(window) {}
    const void* window() const { return window_; }
    explicit operator bool() const { return window_ != nullptr; }
    friend bool operator==(AlertParent a, AlertParent b) { return a.window_ == b.window_; }

private:
    const void* window_ = nullptr;
};

// Shows alerts on the main thread. Engine code calls it through AlertService::current();
// the application registers the Qt implementation, tests a scripted fake.
class AlertService {
public:
    virtual ~AlertService() = default;
    // Modal; returns the index of the button pressed.
    virtual int runModal(const Alert& alert) = 0;
    // Modal, answering the fields' texts and the check box too. By default the fields and
    // the box keep their initial values.
    virtual AlertResponse run(const Alert& alert);
    // Attached to `parent`, which is brought forward, and modal for that window only; the
    // completion runs once on the main thread with the answer. A sheet whose window closes
    // before an answer completes with its last button. By default the alert runs modally
    // and completes before this returns.
    virtual void beginSheet(AlertParent parent, const Alert& alert, std::function<void(AlertResponse)> completion);
    // True while a sheet of `parent` is open.
    virtual bool hasAttachedSheet(AlertParent parent) const;
    // The system's short warning sound (nothing where there is none).
    virtual void beep() {}

    static AlertService* current();  // nullptr when none registered
    static void setCurrent(std::shared_ptr<AlertService> service);
    // The registered implementation as an owner (tests restore it after installing a fake).
    static std::shared_ptr<AlertService> currentShared();

protected:
    // The answer for `button` with every field and the box as the alert set them up.
    static AlertResponse initialResponse(const Alert& alert, int button);
};

}  // namespace palomir
