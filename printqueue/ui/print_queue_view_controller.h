#pragma once

#include <QAbstractTableModel>
#include <optional>
#include <vector>

#include "platform/ui/screen.h"
#include "printqueue/print_queue_refreshing.h"
#include "printqueue/print_queue_worker.h"
#include "store/print_job_record.h"

class QLabel;
class QPushButton;
class QTableView;

namespace palomir {

// The queue table: each column's identifier is its header's Qt::UserRole data.
class PrintQueueTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PrintQueueTableModel(const std::vector<PrintJobRecord>& jobs, QObject* parent = nullptr);
    static const std::vector<std::string>& identifiers();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset();

private:
    const std::vector<PrintJobRecord>& jobs_;
};

// The "Print Queue" window: the queued, printing and failed jobs in queue order, the worker's
// status line, and the only place the queue starts and pauses. It is the worker's delegate
// while it is shown.
class PrintQueueViewController : public Screen, public PrintQueueWorkerDelegate, public PrintQueueRefreshing {
    Q_OBJECT
public:
    explicit PrintQueueViewController(PrintQueueWorker* worker = nullptr, QWidget* parent = nullptr);
    ~PrintQueueViewController() override;

    void reload() override;
    void refreshControls();
    std::optional<PrintJobRecord> selectedJob() const;
    const std::vector<PrintJobRecord>& jobs() const { return jobs_; }
    void selectRow(int row);

    void startPauseQueue();
    void moveToFront();
    void retryJob();
    void removeJob();

    void printQueueWorkerDidChange(PrintQueueWorker& worker) override;
    std::optional<AlertParent> printQueueAlertWindow() override;
    void broughtForward() override { reload(); }

    QTableView* queueTableView = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* sheetThumbnailView = nullptr;
    QPushButton* startPauseButton = nullptr;
    QPushButton* moveToFrontButton = nullptr;
    QPushButton* retryButton = nullptr;
    QPushButton* removeButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The job, client, media and status columns share the table's width by what they hold.
    void fitColumns();

    PrintQueueWorker& worker_;
    std::vector<PrintJobRecord> jobs_;
    PrintQueueTableModel* model_ = nullptr;
    QObject* watchedWindow_ = nullptr;
};

// Widths for columns that need `needed` within `available`: each column that needs no more
// than an equal share of what is left gets its need; the others share the rest equally.
std::vector<int> sharedWidths(const std::vector<int>& needed, int available);

}  // namespace palomir
