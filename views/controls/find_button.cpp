/*
 * Tags buttons with an action name held in a dynamic Qt property and finds them again by walking
 * the widget tree recursively, so no table of buttons has to be kept in step with their lifetimes.
 */
#include "views/controls/find_button.h"

#include <QAbstractButton>
#include <QString>
#include <QVariant>

namespace palomir {

namespace {
constexpr const char* actionProperty = "plmAction";

QString actionName(std::string_view action) { return QString::fromUtf8(action.data(), qsizetype(action.size())); }
}  // namespace

void bindAction(QAbstractButton& button, std::string_view action) {
    button.setProperty(actionProperty, actionName(action));
}

QAbstractButton* findButton(QWidget& root, std::string_view action) {
    const QString wanted = actionName(action);
    for (QObject* child : root.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // An untagged button reads as an empty string, so it matches no non-empty name.
        if (button && button->property(actionProperty).toString() == wanted) return button;
        if (QAbstractButton* found = findButton(*widget, action)) return found;
    }
    return nullptr;
}

}  // namespace palomir
