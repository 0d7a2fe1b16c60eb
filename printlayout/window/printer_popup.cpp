#include "printlayout/window/printer_popup.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "platform/ui/system_colors.h"

namespace palomir {

namespace {
QFont smallFont(const QFont& base, bool semibold) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 10);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

bool isSeparator(const QModelIndex& index) {
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Headers in small semibold secondary text; a printer's note after two spaces in small
// secondary text; separators as a thin line.
class PrinterMenuDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (isSeparator(index)) {
            const int y = option.rect.center().y();
            painter->save();
            painter->setPen(SystemColors::separator());
            painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
            painter->restore();
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (index.data(PrinterPopUp::headerRole).toBool()) {
            opt.font = smallFont(opt.font, true);
            opt.palette.setColor(QPalette::Text, SystemColors::secondaryLabel());
            opt.palette.setColor(QPalette::Disabled, QPalette::Text, SystemColors::secondaryLabel());
            opt.state &= ~QStyle::State_Selected;
        }
        QStyledItemDelegate::paint(painter, opt, index);
        const QString note = index.data(PrinterPopUp::noteRole).toString();
        if (note.isEmpty()) return;
        const QFontMetrics titleMetrics(opt.font);
        const QFont noteFont = smallFont(opt.font, false);
        QRect rect = opt.rect.adjusted(6 + titleMetrics.horizontalAdvance(opt.text), 0, 0, 0);
        painter->save();
        painter->setFont(noteFont);
        // On the highlight the note takes the highlight's text colour, as the title does.
        painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                           : SystemColors::secondaryLabel());
        painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("  (%1)").arg(note));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (isSeparator(index)) return {size.width(), 7};
        // A little air around each printer, as a menu item has.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
        const QString note = index.data(PrinterPopUp::noteRole).toString();
        if (!note.isEmpty())
            size.rwidth() +=
                QFontMetrics(smallFont(option.font, false)).horizontalAdvance(QStringLiteral("  (%1)").arg(note)) + 6;
        return size;
    }
};
}  // namespace

PrinterPopUp::PrinterPopUp(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new PrinterMenuDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { showChoiceInToolTip(); });
}

void PrinterPopUp::paintEvent(QPaintEvent* event) {
    // The choice shown can change without a signal (a rebuild under a blocker, or the combo
    // box taking its first item); what is drawn is what the tooltip holds.
    showChoiceInToolTip();
    QComboBox::paintEvent(event);
}

void PrinterPopUp::showChoiceInToolTip() {
    // The column may be narrower than a long printer name or "No QuadToneRIP or VarnelRIP
    // printers were found"; the tooltip holds the whole choice and what the item says of it.
    const QString text = currentText();
    const QString note = currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString();
    setToolTip(note.isEmpty() || note.contains(text) ? (note.isEmpty() ? text : note)
                                                     : text + QLatin1Char('\n') + note);
}

void PrinterPopUp::setMenuItems(const std::vector<PrinterMenuItem>& items, const std::string& currentQueue) {
    const QSignalBlocker block(this);
    clear();
    auto* list = qobject_cast<QStandardItemModel*>(model());
    for (const PrinterMenuItem& item : items) {
        if (item.kind == PrinterMenuItem::Kind::separator) {
            insertSeparator(count());
            continue;
        }
        const int row = count();
        addItem(QString::fromStdString(item.title));
        setItemData(row, QString::fromStdString(item.queueName), queueRole);
        if (!item.note.empty()) setItemData(row, QString::fromStdString(item.note), noteRole);
        if (!item.toolTip.empty()) setItemData(row, QString::fromStdString(item.toolTip), Qt::ToolTipRole);
        if (item.kind == PrinterMenuItem::Kind::header) setItemData(row, true, headerRole);
        if (list && !item.enabled) list->item(row)->setFlags(Qt::NoItemFlags);
    }
    // The list opens wide enough for its longest item, whatever the width of the closed popup.
    view()->setTextElideMode(Qt::ElideNone);
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 4);
    selectQueue(currentQueue);
}

void PrinterPopUp::selectQueue(const std::string& queue) {
    const QSignalBlocker block(this);
    int selected = -1;
    if (!queue.empty()) {
        const QString wanted = QString::fromStdString(queue);
        for (int row = 0; row < count() && selected < 0; ++row)
            if (!itemData(row, headerRole).toBool() && itemData(row, queueRole).toString() == wanted) selected = row;
    }
    setCurrentIndex(selected);
    showChoiceInToolTip();
}

std::string PrinterPopUp::selectedQueue() const {
    const int row = currentIndex();
    if (row < 0) return {};
    return itemData(row, queueRole).toString().toStdString();
}

bool PrinterPopUp::takeRebuildRequest() {
    if (!isPrinterMenuOpen_) return true;
    printerMenuNeedsRebuild_ = true;
    return false;
}

void PrinterPopUp::showPopup() {
    // Queues added or removed since the last rebuild show up as the list opens.
    emit listAboutToShow();
    isPrinterMenuOpen_ = true;
    QComboBox::showPopup();
}

void PrinterPopUp::hidePopup() {
    QComboBox::hidePopup();
    if (!isPrinterMenuOpen_) return;
    isPrinterMenuOpen_ = false;
    if (printerMenuNeedsRebuild_) {
        printerMenuNeedsRebuild_ = false;
        emit rebuildRequested();
    }
}

}  // namespace palomir
