/*
 * Gives a button an icon from the current icon theme, or a text title when no candidate can be
 * shown. The candidates are tried in order, and one is passed over when the table does not know it
 * or the theme lacks its icon. A button that already has an icon is left alone.
 */
#include "views/controls/symbol_image.h"

#include <QAbstractButton>
#include <QIcon>
#include <QToolButton>
#include <map>

namespace palomir {

namespace {

// Returns null for a symbol outside the table, which the caller skips.
const char* themeIconName(const std::string& symbol) {
    static const std::map<std::string, const char*> names{
        {"rotate.right", "object-rotate-right"},
        {"arrow.clockwise", "object-rotate-right"},
        {"rotate.left", "object-rotate-left"},
        {"arrow.counterclockwise", "object-rotate-left"},
        {"arrow.left.and.right.righttriangle.left.righttriangle.right.fill", "object-flip-horizontal"},
        {"arrow.up.and.down.righttriangle.up.righttriangle.down.fill", "object-flip-vertical"},
        {"plus.square.on.square", "edit-copy"},
        {"minus", "list-remove"},
        {"arrow.up.circle.fill", "go-top"},
    };
    const auto found = names.find(symbol);
    return found == names.end() ? nullptr : found->second;
}

}  // namespace

void setSymbolImage(QAbstractButton& button, const std::vector<std::string>& candidates, const QString& fallbackTitle) {
    if (!button.icon().isNull()) return;
    for (const std::string& symbol : candidates) {
        const char* name = themeIconName(symbol);
        if (!name || !QIcon::hasThemeIcon(QString::fromLatin1(name))) continue;
        button.setIcon(QIcon::fromTheme(QString::fromLatin1(name)));
        // An icon carries no text for a screen reader, so the tool tip serves as the description.
        if (!button.toolTip().isEmpty()) button.setAccessibleDescription(button.toolTip());
        return;
    }
    button.setText(fallbackTitle);
    button.setIcon(QIcon());
    // A tool button shows only its icon by default, which would hide the title.
    if (auto* tool = qobject_cast<QToolButton*>(&button)) tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

}  // namespace palomir
