/*
 * Finds texts that a window's layout cuts off and lists them for a failure message. cutTexts walks
 * the visible child widgets and sends each to the check for its kind; the checks append to one
 * shared list. A check measures first and looks at the tooltip last, since a tooltip holding the
 * whole text excuses the cut. Texts and tooltips go through the same clean-up, so markup,
 * mnemonics and line breaks do not spoil the comparison.
 */
#include "app/shell/screenshots/text_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTreeView>

namespace palomir {

namespace {

// What a text reads as on screen: mnemonics and markup dropped.
QString plain(const QString& text, bool rich) {
    QString shown = rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    // A doubled ampersand stands for a real one and is parked as \x01 while the single ones are
    // removed: "Cut && &Paste" becomes "Cut & Paste".
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // Runs of white space and line breaks become one space, so a tooltip broken over lines still
    // matches.
    return shown.simplified();
}

// A symbol before a button's name ("⊞ Duplicate") is decoration the tooltip need not repeat.
bool tooltipHolds(const QString& tooltip, QString text) {
    while (!text.isEmpty() && (text.front().isSymbol() || text.front().isSpace())) text.remove(0, 1);
    const QString tip = plain(tooltip, Qt::mightBeRichText(tooltip));
    // A text made only of symbols is empty by now and counts as not held. Without the test it
    // would match any tooltip, because every string contains the empty one.
    return !text.isEmpty() && tip.contains(text);
}

std::string name(const QWidget& widget) {
    std::string n = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) n += " " + widget.objectName().toStdString();
    return n;
}

// Shown now: the widget and all its parents up to the window are visible.
bool shown(const QWidget& widget) { return widget.isVisible() && widget.width() > 0 && widget.height() > 0; }

void checkLabel(const QLabel& label, std::vector<CutText>& cut) {
    // A wrapping label can use more lines, and one with a pixmap shows no text, so neither is
    // measured. Only the width is compared below, not the height.
    if (label.wordWrap() || label.text().isEmpty() || !label.pixmap().isNull()) return;
    const QString text =
        plain(label.text(), label.textFormat() == Qt::RichText ||
                                (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text())));
    if (text.isEmpty()) return;
    if (label.sizeHint().width() <= label.width()) return;
    if (tooltipHolds(label.toolTip(), text)) return;
    cut.push_back({name(label), text.toStdString()});
}

// The width a push button's text and icon need inside its frame and margins. Its size hint
// is no measure: styles make every text button at least 80 pixels wide.
int pushButtonContentWidth(const QPushButton& button) {
    const QStyle* style = button.style();
    // With a text 50 pixels wide, a 16 pixel icon, a margin of 6 and a frame of 2, the button
    // needs 50 + 16 + 4 + 6 + 2 × 2 = 80 pixels.
    int width = button.fontMetrics().horizontalAdvance(button.text().remove(QLatin1Char('&')));
    if (!button.icon().isNull()) width += button.iconSize().width() + 4;
    if (button.menu()) width += style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    return width + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
}

void checkButton(const QAbstractButton& button, std::vector<CutText>& cut) {
    const QString text = plain(button.text(), false);
    if (text.isEmpty()) return;
    const QSize hint = button.sizeHint();
    const auto* push = qobject_cast<const QPushButton*>(&button);
    // Check boxes, tool buttons and other kinds are measured by their size hint. The height is
    // compared with the hint for push buttons too.
    const int needed = push ? pushButtonContentWidth(*push) : hint.width();
    if (needed <= button.width() && hint.height() <= button.height()) return;
    if (tooltipHolds(button.toolTip(), text)) return;
    cut.push_back({name(button), text.toStdString()});
}

void checkCombo(const QComboBox& combo, std::vector<CutText>& cut) {
    if (combo.count() == 0 && combo.currentText().isEmpty()) return;
    // With the default size policy the hint follows the combo's items and not just the current
    // one, so a combo may be listed although its current text would fit.
    const QSize hint = combo.sizeHint();
    if (hint.width() <= combo.width() && hint.height() <= combo.height()) return;
    const QString text = plain(combo.currentText(), false);
    if (tooltipHolds(combo.toolTip(), text)) return;
    cut.push_back({name(combo), text.toStdString()});
}

void checkView(const QAbstractItemView& view, std::vector<CutText>& cut) {
    const QAbstractItemModel* model = view.model();
    if (!model) return;
    const auto* table = qobject_cast<const QTableView*>(&view);
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    // A view that is neither table nor tree counts as one column as wide as its viewport. Only
    // rows directly under the root index are visited, so nested tree items are not measured.
    const int columns = table || tree ? model->columnCount(view.rootIndex()) : 1;
    const int rows = model->rowCount(view.rootIndex());
    for (int column = 0; column < columns; ++column) {
        int width = view.viewport()->width();
        if (table) {
            if (table->isColumnHidden(column)) continue;
            width = table->columnWidth(column);
        } else if (tree) {
            if (tree->isColumnHidden(column)) continue;
            width = tree->columnWidth(column);
        }
        // A cheap test for the whole column: its rows are measured one by one only when the
        // column's hint is too wide.
        if (width <= 0 || view.sizeHintForColumn(column) <= width) continue;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, column, view.rootIndex());
            if (table && table->isRowHidden(row)) continue;
            const QString text = plain(index.data(Qt::DisplayRole).toString(), false);
            if (text.isEmpty()) continue;
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.font = view.font();
            const QVariant font = index.data(Qt::FontRole);
            if (font.isValid()) option.font = font.value<QFont>();
            // initFrom filled in the metrics of the view's own font, so they are taken again once
            // the font is final. Otherwise a cell with a bold font would be measured too narrow.
            option.fontMetrics = QFontMetrics(option.font);
            option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
            option.features |= QStyleOptionViewItem::HasDisplay;
            if (!index.data(Qt::DecorationRole).isNull()) option.features |= QStyleOptionViewItem::HasDecoration;
            QAbstractItemDelegate* delegate = view.itemDelegateForIndex(index);
            const int needed = delegate ? delegate->sizeHint(option, index).width() : 0;
            if (needed <= width) continue;
            // A table that wraps words shows a long text on more lines of its row: whole when,
            // wrapped to the column, it is no wider than the column nor taller than the row.
            if (table && table->wordWrap() && delegate) {
                // In a column 100 wide and a row 40 high, a text that wraps to two lines of 15
                // needs 30 and passes; three lines need 45 and are listed.
                option.features |= QStyleOptionViewItem::WrapText;
                option.rect = QRect(0, 0, width, table->rowHeight(row));
                const QSize wrapped = delegate->sizeHint(option, index);
                if (wrapped.width() <= width && wrapped.height() <= option.rect.height()) continue;
            }
            if (tooltipHolds(index.data(Qt::ToolTipRole).toString(), text)) continue;
            cut.push_back(
                {name(view) + " column " + std::to_string(column) + " row " + std::to_string(row), text.toStdString()});
        }
    }
}

}  // namespace

std::vector<CutText> cutTexts(const QWidget& window) {
    std::vector<CutText> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // A dialog parented to this window is a window of its own and is left out with its
        // children. The argument must itself be a shown top-level window: for anything else
        // nothing passes this test and the list stays empty, as if all texts fitted.
        if (!shown(*widget) || widget->window() != &window) continue;
        // The kinds are tried in turn and the first match wins. Header views are item views too,
        // but are excluded, so column titles are not checked.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            checkLabel(*label, cut);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            checkButton(*button, cut);
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            checkCombo(*combo, cut);
        else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
                 view && !qobject_cast<const QHeaderView*>(widget))
            checkView(*view, cut);
    }
    return cut;
}

std::string describe(const std::vector<CutText>& cut) {
    std::string lines;
    for (const CutText& c : cut) lines += c.where + ": \u201c" + c.text + "\u201d\n";
    return lines;
}

}  // namespace palomir
