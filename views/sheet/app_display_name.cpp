/*
 * Shortens the application's name for use in titles by cutting off a version at its end, with
 * "Print" standing in for a blank name.
 */
#include "views/sheet/app_display_name.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include "platform/ui/qt_text.h"

namespace palomir {

std::string displayNameWithoutVersion(const std::string& name) {
    const QString trimmed = toQString(name).trimmed();
    // Needs a blank before the "v": "Palomir v2.1" becomes "Palomir", while "v2.1" alone stays
    // whole.
    static const QRegularExpression version(QStringLiteral("\\s+v\\d+(\\.\\d+)*$"));
    QString stripped = trimmed;
    stripped.remove(version);
    if (!stripped.isEmpty()) return fromQString(stripped);
    return trimmed.isEmpty() ? "Print" : fromQString(trimmed);
}

std::string appDisplayName() {
    return displayNameWithoutVersion(fromQString(QGuiApplication::applicationDisplayName()));
}

}  // namespace palomir
