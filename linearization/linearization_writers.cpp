/*
 * Reads and changes the shared writers through the registry port, and shows the alert for an
 * export that failed.
 */
#include "linearization/linearization_writers.h"

#include "platform/foundation/alert_service.h"
#include "platform/foundation/port.h"

namespace palomir {

LinearizationWriters linearizationWriters() {
    // With nothing registered the caller gets empty functions, so each entry must be tested before
    // it is called.
    if (auto writers = Port<LinearizationWriters>::shared().currentShared()) return *writers;
    return {};
}

void updateLinearizationWriters(const std::function<void(LinearizationWriters&)>& change) {
    Port<LinearizationWriters>::shared().update(change);
}

void presentExportFailure(const std::string& message, const std::string& reason) {
    auto* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = message;
    alert.informativeText = reason;
    alert.buttons = {"OK"};
    alerts->runModal(alert);
}

}  // namespace palomir
