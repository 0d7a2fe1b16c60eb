#include "linearization/linearization_writers.h"

#include "platform/foundation/alert_service.h"

namespace palomir {

LinearizationWriters& linearizationWriters() {
    static LinearizationWriters writers;
    return writers;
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
