/*
 * Paints the favourite column of the print history's jobs table. The delegate lets the base class
 * draw the cell's background, finds the job through the view controller above the table, and hands
 * its coloured text segments to paintCell. That static half needs just a painter, so it can also
 * draw onto an image with no table around.
 */
#include "printqueue/ui/favorite_cell_delegate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/dispatch/global_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printqueue/ui/print_history_support.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {

using history::decodeJPEG;
using history::kThumbnailRowHeight;
using history::openDatabase;
using history::qColor;
using history::writeDiagnosticLine;

void FavoriteCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // With the text gone the base class still draws the background and selection, and the segments
    // are then drawn over them.
    base.text.clear();
    QStyledItemDelegate::paint(painter, base, index);
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    const auto* controller = view ? qobject_cast<const PrintHistoryViewController*>(view->parentWidget()) : nullptr;
    // The table sits in a splitter, so its direct parent is not the controller and the search
    // climbs on until a cast succeeds.
    for (QWidget* w = view ? view->parentWidget() : nullptr; w && !controller; w = w->parentWidget())
        controller = qobject_cast<const PrintHistoryViewController*>(w);
    // A row past the loaded jobs, or a table outside the controller, keeps the plain background.
    if (!controller || index.row() >= static_cast<int>(controller->jobs().size())) return;
    QFont font = option.font;
    font.setPointSizeF(12);
    paintCell(*painter, option.rect, font, history::favoriteCell(controller->jobs()[size_t(index.row())]));
}

void FavoriteCellDelegate::paintCell(QPainter& painter, const QRect& rect, const QFont& font,
                                     const history::FavoriteCell& cell) {
    const QFontMetrics metrics(font);
    int width = 0;
    // The segments are measured first so that they can be centred as one run: a centre at x 60 and
    // a total width of 30 start the text at 45.
    for (const auto& segment : cell.segments) width += metrics.horizontalAdvance(toQString(segment.text));
    int x = rect.center().x() - width / 2;
    // Centres ascent and descent around the middle: a centre at y 30 with ascent 12 and descent 4
    // puts the baseline at 34, so the text spans 22 to 38.
    const int baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setFont(font);
    for (const auto& segment : cell.segments) {
        // A segment without a colour of its own is drawn in the system yellow.
        painter.setPen(segment.color ? qColor(*segment.color) : SystemColors::systemYellow());
        painter.drawText(QPoint(x, baseline), toQString(segment.text));
        x += metrics.horizontalAdvance(toQString(segment.text));
    }
    painter.restore();
}

}  // namespace palomir
