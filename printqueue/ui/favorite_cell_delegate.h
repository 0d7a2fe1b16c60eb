#pragma once

#include <QStyledItemDelegate>

#include "printqueue/print_history_texts.h"

namespace palomir {

// Draws the favourite cell's star and label dot.
class FavoriteCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static void paintCell(QPainter& painter, const QRect& rect, const QFont& font, const history::FavoriteCell& cell);
};

}  // namespace palomir
