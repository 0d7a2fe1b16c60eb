/*
 * Serves the history's two tables, jobs and images, from one model class whose kind picks the
 * columns and the row vector. The vectors belong to the caller and are read through references, so
 * the caller changes them and then calls reset, which also drops the cached thumbnails. A cell's
 * column number becomes an identifier, then a key, and the key decides which text, picture or
 * tooltip data returns.
 */
#include "printqueue/ui/print_history_table_model.h"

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

namespace {

// Shared by the whole process, so it counts decodes of both tables and of other callers of
// decodeJPEG.
long long decodes = 0;

}  // namespace

namespace history {

QPixmap decodeJPEG(const std::optional<Blob>& data) {
    QPixmap pixmap;
    // Missing or empty data returns a null pixmap and is not counted.
    if (!data || data->empty()) return pixmap;
    ++decodes;
    // Bytes that are not a readable JPEG leave the pixmap null, yet the attempt has been counted.
    pixmap.loadFromData(data->data(), static_cast<uint>(data->size()), "JPEG");
    return pixmap;
}

}  // namespace history

// Both vectors must outlive the model, even the one its kind does not read, because the references
// are kept rather than copies.
PrintHistoryTableModel::PrintHistoryTableModel(Kind kind, const std::vector<PrintJobRecord>& jobs,
                                               const std::vector<PrintJobImage>& images, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), jobs_(jobs), images_(images) {}

// The order here is the column order, which the window relies on when it sets widths and delegates
// by number. The lists are static, so the returned references stay valid.
const std::vector<std::string>& PrintHistoryTableModel::identifiers(Kind kind) {
    static const std::vector<std::string> jobs{"favorite", "thumbnail", "date",   "job",
                                               "client",   "paper",     "images", "status"};
    static const std::vector<std::string> images{"thumb", "name", "info", "hash"};
    return kind == Kind::jobs ? jobs : images;
}

int PrintHistoryTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    if (parent.isValid()) return 0;
    return static_cast<int>(kind_ == Kind::jobs ? jobs_.size() : images_.size());
}

int PrintHistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(identifiers(kind_).size());
}

std::string PrintHistoryTableModel::key(int column) const {
    const auto& ids = identifiers(kind_);
    // A column out of range gives an empty identifier instead of reading past the list.
    const std::string identifier = column >= 0 && column < static_cast<int>(ids.size()) ? ids[size_t(column)] : "";
    return kind_ == Kind::jobs ? history::jobsColumnKey(identifier, column)
                               : history::imagesColumnKey(identifier, column);
}

long long PrintHistoryTableModel::thumbnailDecodes() { return decodes; }

QPixmap PrintHistoryTableModel::thumbnail(int row) const {
    // Jobs are keyed by id; image rows (one job's, replaced whole) by the negative row.
    const bool jobs = kind_ == Kind::jobs;
    // A job with id 42 uses key 42; a job without an id in row 3 uses -4, as the fourth image row
    // does in its own model.
    const qint64 key = jobs ? jobs_[size_t(row)].id.value_or(-1 - row) : -1 - row;
    auto found = thumbnails_.find(key);
    if (found != thumbnails_.end()) return *found;
    QPixmap pixmap = decodeJPEG(jobs ? jobs_[size_t(row)].sheetThumbnail : images_[size_t(row)].thumbnail);
    if (!pixmap.isNull())
        pixmap = pixmap.scaled(52, kThumbnailRowHeight - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A null pixmap is stored too, so a row without a usable thumbnail is not decoded again at
    // each paint.
    thumbnails_.insert(key, pixmap);
    return pixmap;
}

QVariant PrintHistoryTableModel::data(const QModelIndex& index, int role) const {
    // A view may still ask with an index from before the rows shrank; the check keeps it from
    // reading past the vector.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::string k = key(index.column());
    const int row = index.row();
    if (kind_ == Kind::jobs) {
        const PrintJobRecord& job = jobs_[size_t(row)];
        if (k == "thumbnail") return role == Qt::DecorationRole ? QVariant(thumbnail(row)) : QVariant();
        if (k == "favorite") {
            if (role == Qt::ToolTipRole) {
                auto tip = history::favoriteCell(job).tooltip;
                return tip ? QVariant(toQString(*tip)) : QVariant();
            }
            // The favourite cell has no display text because its delegate draws the segments
            // itself.
            return {};
        }
        // The columns share the window's width; a cut cell shows its whole text as a tooltip.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return toQString(history::jobCellText(job, k));
        return {};
    }
    const PrintJobImage& image = images_[size_t(row)];
    if (k == "thumb") return role == Qt::DecorationRole ? QVariant(thumbnail(row)) : QVariant();
    if (role == Qt::DisplayRole) return toQString(history::imageCellText(image, k));
    // The name is shown shortened by the view if needed, while the tooltip gives the full path for
    // the row's text columns.
    if (role == Qt::ToolTipRole) return toQString(image.filePath);
    return {};
}

QVariant PrintHistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const std::string& id = identifiers(kind_)[size_t(section)];
    // The untranslated identifier lets callers recognise a column without depending on its title,
    // which is empty for the thumbnail columns.
    if (role == Qt::UserRole) return toQString(id);
    if (role != Qt::DisplayRole) return {};
    static const std::map<std::string, const char*> titles{
        {"favorite", "\u2605"}, {"thumbnail", ""},  {"date", "Date"},     {"job", "Job"},
        {"client", "Client"},   {"paper", "Paper"}, {"images", "Images"}, {"status", "Status"},
        {"thumb", ""},          {"name", "Name"},   {"info", "Size"},     {"hash", "Hash"}};
    auto found = titles.find(id);
    return found == titles.end() ? QVariant() : QVariant(QString::fromUtf8(found->second));
}

// To be called after the row vectors change. The cache has to go with them: image keys are row
// numbers, so the next job's first image would otherwise show the previous job's thumbnail.
void PrintHistoryTableModel::reset() {
    beginResetModel();
    thumbnails_.clear();
    endResetModel();
}

}  // namespace palomir
