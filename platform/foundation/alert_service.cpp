/*
 * Supplies default answers for services that implement only runModal: a sheet becomes a modal run,
 * and the alert's own initial values fill in the rest.
 */
#include "platform/foundation/alert_service.h"

namespace palomir {

AlertResponse AlertService::initialResponse(const Alert& alert, int button) {
    AlertResponse response;
    response.button = button;
    for (const auto& field : alert.textFields) response.texts.push_back(field.initialText);
    // The optional is tested before it is read, so an alert without a box answers false.
    response.checkboxOn = alert.checkbox && alert.checkbox->on;
    return response;
}

AlertResponse AlertService::run(const Alert& alert) { return initialResponse(alert, runModal(alert)); }

void AlertService::beginSheet(AlertParent, const Alert& alert, std::function<void(AlertResponse)> completion) {
    AlertResponse response = run(alert);
    if (completion) completion(std::move(response));
}

bool AlertService::hasAttachedSheet(AlertParent) const { return false; }

}  // namespace palomir
