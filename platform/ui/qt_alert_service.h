#pragma once

#include <map>
#include <memory>

#include "platform/foundation/alert_service.h"

class QDialog;
class QWidget;

namespace palomir {

// Alerts in a dialog of our own: icon, message, informative text, the text fields, the
// check box, then the buttons in the order given, whatever the desktop's usual button
// order, with the first as default. Escape picks a button titled "Cancel"; Escape without
// one, or closing the dialog, picks the last button. Called from another thread, an alert
// still runs on the main thread (run waits for it, beginSheet does not).
//
// The dialog's parts carry object names for tests: "alertMessage", "alertInformative",
// "alertField0"…, "alertCheckbox"; its buttons are its QPushButtons, left to right.
class QtAlertService : public AlertService {
public:
    QtAlertService();

    int runModal(const Alert& alert) override;
    AlertResponse run(const Alert& alert) override;
    // Window-modal on the parent's window. A parent whose window is gone runs modally.
    void beginSheet(AlertParent parent, const Alert& alert, std::function<void(AlertResponse)> completion) override;
    bool hasAttachedSheet(AlertParent parent) const override;
    void beep() override;

    // The dialog an alert shows, not yet shown (for pictures of alerts).
    static std::unique_ptr<QDialog> makeDialog(const Alert& alert, QWidget* parent = nullptr);

private:
    // Open sheets per parent window; shared with the sheets, which may outlive the service.
    std::shared_ptr<std::map<const void*, int>> openSheets_;
};

// The handle of `widget`'s window (none for null).
AlertParent alertParentFor(QWidget* widget);
// The window behind a handle, or null when there is none or it has been destroyed.
QWidget* alertParentWindow(AlertParent parent);

}  // namespace palomir
