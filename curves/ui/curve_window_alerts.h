#pragma once

#include <QLineEdit>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/alert_service.h"

namespace palomir {

// A modal alert of the curve windows; without an alert service it answers the last button.
inline int runCurveWindowAlert(AlertStyle style, std::string message, std::string informative,
                               std::vector<std::string> buttons) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return int(buttons.size()) - 1;
    return alerts->runModal({style, std::move(message), std::move(informative), std::move(buttons)});
}

// A field that does not hold a number reads 0, as the curve windows' number fields always have.
inline double curveWindowFieldValue(const QLineEdit* field) { return field ? field->text().toDouble() : 0; }

}  // namespace palomir
