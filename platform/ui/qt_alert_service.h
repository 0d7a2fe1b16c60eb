#pragma once

#include "platform/foundation/alert_service.h"

namespace palomir {

// Alerts over QMessageBox. The buttons appear in the order given, whatever the desktop's
// usual button order, with the first as default; Escape picks a button titled "Cancel".
// Called from another thread, the alert still runs on the main thread and the caller waits.
class QtAlertService : public AlertService {
public:
    int runModal(const Alert& alert) override;
    void beep() override;
};

}  // namespace palomir
