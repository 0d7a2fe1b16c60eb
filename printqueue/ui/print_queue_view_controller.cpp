/*
 * Shows the print queue as a table and turns its buttons into calls on the store and the worker.
 * Everything meets in reload(): it reads the jobs into jobs_, which the table model sees by
 * reference, resets the model, restores the selection by id, then refits the columns and refreshes
 * the buttons. Moving, retrying and removing write to the store and then reload, so rows are not
 * patched in place. The controller holds the worker's delegate slot from construction or showing
 * until its window closes or it is destroyed, and the worker's change notices end in reload() as
 * well.
 */
#include "printqueue/ui/print_queue_view_controller.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_text.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_texts.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"
#include "views/controls/find_button.h"
#include "views/controls/symbol_image.h"

namespace palomir {
namespace {

// Asked for at each use instead of being kept, so a replaced history store is picked up. Callers
// check for null and skip their database work.
std::shared_ptr<VarnelDatabase> openDatabase() { return history::historyStore().database(); }

// Missing, empty and undecodable data all end as a null pixmap, which is what callers test for.
QPixmap decoded(const std::optional<Blob>& data) {
    QPixmap pixmap;
    if (data && !data->empty()) pixmap.loadFromData(data->data(), static_cast<uint>(data->size()), "JPEG");
    return pixmap;
}

}  // namespace

// The vector is referenced, not copied: whoever changes it must call reset() before the view asks
// for rows again.
PrintQueueTableModel::PrintQueueTableModel(const std::vector<PrintJobRecord>& jobs, QObject* parent)
    : QAbstractTableModel(parent), jobs_(jobs) {}

// The position in this list is the column number. The titles in headerData(), the resize modes in
// the constructor and the columns named in fitColumns() all depend on this order.
const std::vector<std::string>& PrintQueueTableModel::identifiers() {
    static const std::vector<std::string> ids{"pos", "job", "client", "media", "paper", "status", "thumbnail"};
    return ids;
}

int PrintQueueTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent must report no rows.
    return parent.isValid() ? 0 : static_cast<int>(jobs_.size());
}

int PrintQueueTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(identifiers().size());
}

QVariant PrintQueueTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PrintJobRecord& job = jobs_[size_t(index.row())];
    const std::string key = queue::queueColumnKey(identifiers()[size_t(index.column())], index.column());
    // The picture column answers the decoration role alone, so it has neither text nor tooltip.
    // The image is decoded again at each request and scaled to fit the view's 40 by 30 icon size.
    if (key == "thumbnail") {
        if (role != Qt::DecorationRole) return {};
        const QPixmap pixmap = decoded(job.sheetThumbnail);
        return pixmap.isNull() ? QVariant()
                               : QVariant(pixmap.scaled(40, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Only the status cell of a failed job turns red, not the whole row.
    const bool failed = key == "status" && job.status == "failed";
    switch (role) {
    case Qt::DisplayRole: return toQString(queue::queueCellText(job, key, index.row()));
    case Qt::FontRole: {
        QFont font;
        font.setPointSizeF(11);
        return font;
    }
    case Qt::ForegroundRole:
        if (failed) return QColor(Qt::red);
        return {};
    case Qt::ToolTipRole:
        // Narrow columns cut their text; the tooltip carries it whole.
        return toQString(queue::queueCellText(job, key, index.row()));
    default: return {};
    }
}

QVariant PrintQueueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const std::string& id = identifiers()[size_t(section)];
    // Gives code a stable identifier to find a column by, whatever its visible title; the picture
    // column's title is blank.
    if (role == Qt::UserRole) return toQString(id);
    if (role != Qt::DisplayRole) return {};
    static const char* titles[] = {"#", "Job", "Client", "Media", "Paper", "Status", ""};
    return QString::fromUtf8(titles[section]);
}

// The rows have already been replaced when this runs. The pair makes attached views drop their
// cached state, and the selection goes with it, which is why reload() notes the selected id
// beforehand.
void PrintQueueTableModel::reset() {
    beginResetModel();
    endResetModel();
}

// Without a worker the shared one is used. It is held by reference, so a worker passed in must
// outlive the controller, whose destructor still reads it.
PrintQueueViewController::PrintQueueViewController(PrintQueueWorker* worker, QWidget* parent)
    : Screen(parent), worker_(worker ? *worker : PrintQueueWorker::shared()) {
    setTitle("Print Queue");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    model_ = new PrintQueueTableModel(jobs_, this);
    queueTableView = new QTableView(this);
    queueTableView->setModel(model_);
    queueTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    queueTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    queueTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    queueTableView->verticalHeader()->hide();
    queueTableView->verticalHeader()->setDefaultSectionSize(34);
    queueTableView->setIconSize(QSize(40, 30));
    queueTableView->setWordWrap(false);
    // A cut cell keeps its start and its end; the tooltip holds it whole.
    queueTableView->setTextElideMode(Qt::ElideMiddle);
    // Every column fits the window: the text columns share the width, the others keep their size.
    queueTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = queueTableView->horizontalHeader();
    header->setMinimumSectionSize(24);
    // Columns 0 and 4 size themselves to their content and 6 keeps the width set below. The Fixed
    // ones cannot be dragged by the user but still accept the widths fitColumns() sets.
    for (auto [column, mode] : {std::pair{0, QHeaderView::ResizeToContents},
                                {1, QHeaderView::Fixed},
                                {2, QHeaderView::Fixed},
                                {3, QHeaderView::Fixed},
                                {4, QHeaderView::ResizeToContents},
                                {5, QHeaderView::Fixed},
                                {6, QHeaderView::Fixed}})
        header->setSectionResizeMode(column, mode);
    header->setStretchLastSection(false);
    queueTableView->setColumnWidth(6, 48);
    // The viewport is watched rather than the table because its width is what the columns have to
    // fill.
    queueTableView->viewport()->installEventFilter(this);
    // setModel() creates the selection model, so this connection has to come after it.
    connect(queueTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { refreshControls(); });

    auto* middle = new QHBoxLayout;
    middle->addWidget(queueTableView, 1);
    sheetThumbnailView = new QLabel(this);
    sheetThumbnailView->setFixedSize(110, 140);
    sheetThumbnailView->setAlignment(Qt::AlignCenter);
    middle->addWidget(sheetThumbnailView, 0, Qt::AlignTop);
    outer->addLayout(middle, 1);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName("statusLabel");
    outer->addWidget(statusLabel);

    auto* buttons = new QHBoxLayout;
    // Each button goes into the bar at the window's foot, bound to its menu action.
    auto actionButton = [this, buttons](const char* title, const char* action, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        bindAction(*b, action);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    startPauseButton = actionButton("Start Queue", "startPauseQueue:", &PrintQueueViewController::startPauseQueue);
    buttons->addStretch(1);
    moveToFrontButton = actionButton("Move to Front", "moveToFront:", &PrintQueueViewController::moveToFront);
    retryButton = actionButton("Retry", "retryJob:", &PrintQueueViewController::retryJob);
    removeButton = actionButton("Remove", "removeJob:", &PrintQueueViewController::removeJob);
    outer->addLayout(buttons);
    if (QAbstractButton* front = findButton(*this, "moveToFront:")) {
        front->setToolTip(QStringLiteral("Move to Front"));
        setSymbolImage(*front, {"arrow.up.circle.fill"}, QStringLiteral("\u2191"));
        // Without a themed icon the arrow alone would not say what the button does.
        if (front->icon().isNull()) front->setText(QStringLiteral("\u2191 Move to Front"));
    }

    // Done last: a notice from the worker runs reload(), which needs the table, label and buttons
    // to exist.
    worker_.delegate = this;
    reload();
}

PrintQueueViewController::~PrintQueueViewController() {
    // Another controller may have taken the slot since, and its registration must stay.
    if (worker_.delegate == this) worker_.delegate = nullptr;
}

void PrintQueueViewController::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // The top-level window is known only once the screen sits in one, so the close watch is set up
    // here and not in the constructor. A screen shown on its own is its own window and is not
    // watched.
    if (QWidget* top = window(); top != this && top != watchedWindow_) {
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
    // Closing gave the slot up, so a reopened window takes it back and rereads what it missed.
    worker_.delegate = this;
    reload();
}

// For needs of 120, 90, 260 and 420 in 600, the first share is 150, so 120 and 90 settle and leave
// 390. The next share is 195, which neither remaining column fits, so both get 195. A negative
// width counts as 0.
std::vector<int> sharedWidths(const std::vector<int>& needed, int available) {
    std::vector<int> widths(needed.size(), 0);
    std::vector<bool> settled(needed.size(), false);
    int left = std::max(available, 0);
    std::size_t open = needed.size();
    // Columns that fit an equal share take their need, which leaves more for the others.
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        // Fixed for the whole pass. A column that settles takes no more than this share, so the
        // space left cannot drop below zero.
        const int share = left / static_cast<int>(open);
        for (std::size_t i = 0; i < needed.size(); ++i)
            if (!settled[i] && needed[i] <= share) {
                widths[i] = needed[i];
                left -= needed[i];
                settled[i] = true;
                --open;
                changed = true;
            }
    }
    // An unsettled column means open is at least 1, so the division is sound.
    for (std::size_t i = 0; i < needed.size(); ++i)
        if (!settled[i]) widths[i] = left / static_cast<int>(open);
    // What no column needs goes to the last one.
    int used = 0;
    for (int w : widths) used += w;
    // This covers rounding as well as spare room: 100 split among three gives 33 each, and the
    // last becomes 34.
    if (!widths.empty() && used < available) widths.back() += available - used;
    return widths;
}

void PrintQueueViewController::fitColumns() {
    const int shared[] = {1, 2, 3, 5};
    int available = queueTableView->viewport()->width();
    // Whatever the self-sized columns and the picture take is gone before the text columns share
    // the rest.
    for (int column : {0, 4, 6}) available -= queueTableView->columnWidth(column);
    std::vector<int> needed;
    // The wider of cells and heading counts as the need. The cast is there because QTableView
    // makes sizeHintForColumn() protected while the base class has it public.
    for (int column : shared)
        needed.push_back(std::max(static_cast<const QAbstractItemView*>(queueTableView)->sizeHintForColumn(column),
                                  queueTableView->horizontalHeader()->sectionSizeHint(column)));
    // Status is last in the shared list, so spare width ends up there.
    const std::vector<int> widths = sharedWidths(needed, available);
    for (std::size_t i = 0; i < widths.size(); ++i) queueTableView->setColumnWidth(shared[i], widths[i]);
}

bool PrintQueueViewController::eventFilter(QObject* watched, QEvent* event) {
    // Resizing the window triggers this, and so does a vertical scroll bar that appears and
    // narrows the viewport.
    if (watched == queueTableView->viewport() && event->type() == QEvent::Resize) fitColumns();
    // A closed window stays around hidden: it stops taking the worker's news.
    if (watched == watchedWindow_ && event->type() == QEvent::Close && worker_.delegate == this)
        worker_.delegate = nullptr;
    // Neither event is consumed here; the close and the resize still take effect.
    return Screen::eventFilter(watched, event);
}

// Returns a copy, so callers can go on using the job after a reload has emptied jobs_. No
// selection, or a row beyond the list, gives nothing.
std::optional<PrintJobRecord> PrintQueueViewController::selectedJob() const {
    const auto rows = queueTableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const int row = rows.first().row();
    if (row < 0 || row >= static_cast<int>(jobs_.size())) return std::nullopt;
    return jobs_[size_t(row)];
}

void PrintQueueViewController::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(jobs_.size())) return queueTableView->clearSelection();
    queueTableView->selectionModel()->select(model_->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PrintQueueViewController::reload() {
    std::optional<std::int64_t> noted;
    // Kept by id because row numbers shift: a job moved to the front goes from row 1 to row 0,
    // say.
    if (auto job = selectedJob()) noted = job->id;
    jobs_.clear();
    if (auto database = openDatabase()) {
        try {
            jobs_ = PrintJobStore(database).queuedJobs();
        } catch (const std::exception&) {
            // A failed read leaves an empty table instead of stale rows.
            jobs_.clear();
        }
    }
    {
        // Without the block, restoring the selection would run refreshControls() in the middle of
        // the rebuild; it runs once at the end instead. If the noted job is gone, nothing is
        // selected and the row buttons go grey.
        const QSignalBlocker quiet(queueTableView->selectionModel());
        model_->reset();
        if (noted)
            for (size_t i = 0; i < jobs_.size(); ++i)
                if (jobs_[i].id == noted) {
                    selectRow(static_cast<int>(i));
                    break;
                }
    }
    fitColumns();
    refreshControls();
}

void PrintQueueViewController::refreshControls() {
    std::int64_t count = 0;
    if (auto database = openDatabase()) {
        try {
            // The list also holds failed and printing jobs, so its size would not tell how many
            // are waiting.
            count = PrintJobStore(database).queuedCount();
        } catch (const std::exception&) {
            count = 0;
        }
    }
    const auto& state = worker_.state();
    if (std::holds_alternative<PrintQueueWorker::Running>(state)) {
        startPauseButton->setText("Pause");
        statusLabel->setText(toQString(worker_.stateText()));
    } else if (std::holds_alternative<PrintQueueWorker::Paused>(state)) {
        startPauseButton->setText("Start Queue");
        statusLabel->setText(toQString(worker_.stateText()));
    } else {
        startPauseButton->setText("Start Queue");
        statusLabel->setText(count < 1 ? QStringLiteral("Queue idle.")
                                       : toQString(std::to_string(count) + " job(s) waiting."));
    }
    // Stays enabled during a run even when nothing more waits, so that the run can still be
    // paused.
    startPauseButton->setEnabled(count > 0 || worker_.isRunning());
    const auto job = selectedJob();
    // These three conditions match the guards in moveToFront(), retryJob() and removeJob(); change
    // them together.
    moveToFrontButton->setEnabled(job && job->status == "queued");
    retryButton->setEnabled(job && job->status == "failed");
    removeButton->setEnabled(job && job->status != "printing");
    const QPixmap thumbnail = job ? decoded(job->sheetThumbnail) : QPixmap();
    if (thumbnail.isNull())
        sheetThumbnailView->clear();
    else
        sheetThumbnailView->setPixmap(
            thumbnail.scaled(sheetThumbnailView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PrintQueueViewController::startPauseQueue() {
    // Decides by the worker's state, not by the button's text. Only the controls are refreshed
    // here; the rows are read again when the worker reports a change.
    if (!worker_.isRunning())
        worker_.start();
    else
        worker_.requestPause();
    refreshControls();
}

void PrintQueueViewController::moveToFront() {
    const auto job = selectedJob();
    // Checked again here because the method can be called without the button, whose enabled state
    // would otherwise be the only guard.
    if (!job || !job->id || job->status != "queued") return;
    if (auto database = openDatabase()) {
        try {
            // True asks for the front: with a smallest order of 1 the job gets 0.
            PrintJobStore(database).enqueueInTransaction(*job->id, true);
        } catch (const std::exception&) {
            // The table shows the store as it is after the reload.
        }
    }
    reload();
}

void PrintQueueViewController::retryJob() {
    const auto job = selectedJob();
    if (!job || !job->id || job->status != "failed") return;
    if (auto database = openDatabase()) {
        try {
            // False asks for the back: with a largest order of 7 the job gets 8.
            PrintJobStore(database).enqueueInTransaction(*job->id, false);
        } catch (const std::exception&) {
            // As above.
        }
    }
    reload();
}

// Only asks the question. The store is changed in the callback, and only when the first button is
// chosen.
void PrintQueueViewController::removeJob() {
    const auto job = selectedJob();
    if (!job || !job->id || job->status == "printing") return;
    AlertService* alerts = AlertService::current();
    // The sheet hangs on the window, so nothing is asked while that is hidden.
    if (!alerts || !window()->isVisible()) return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Remove \"" + job->jobName.value_or("this job") + "\" from the queue?";
    alert.informativeText =
        "The job leaves the queue but stays in Print History as a saved (unprinted) job. Delete it from the history "
        "window to remove the record.";
    alert.buttons = {"Remove from Queue", "Cancel"};
    // The screen may be destroyed while the sheet is open; the callback then finds a null pointer
    // and does nothing.
    QPointer<PrintQueueViewController> self(this);
    // Taken now, since the selection may have changed by the time the answer comes.
    const std::int64_t id = *job->id;
    alerts->beginSheet(alertParentFor(window()), alert, [self, id](AlertResponse response) {
        // Button 0 is "Remove from Queue", so the order of alert.buttons matters.
        if (!self || response.button != 0) return;
        if (auto database = openDatabase()) {
            try {
                PrintJobStore(database).returnToDraft(id);
            } catch (const std::exception&) {
                // As above.
            }
        }
        self->reload();
    });
}

void PrintQueueViewController::printQueueWorkerDidChange(PrintQueueWorker&) { reload(); }

// Offers a parent for the worker's alerts only while the window is visible.
std::optional<AlertParent> PrintQueueViewController::printQueueAlertWindow() {
    if (!window()->isVisible()) return std::nullopt;
    return alertParentFor(window());
}

}  // namespace palomir
