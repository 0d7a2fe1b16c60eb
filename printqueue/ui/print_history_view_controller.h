#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

#include "platform/foundation/alert_service.h"
#include "platform/ui/screen.h"
#include "printqueue/print_history_texts.h"
#include "store/print_job_record.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace palomir {

// A table model over rows held by the window; each column's identifier is its header's
// Qt::UserRole data. Thumbnails are decoded when a row is painted and kept until the next reset.
class PrintHistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { jobs, images };
    PrintHistoryTableModel(Kind kind, const std::vector<PrintJobRecord>& jobs, const std::vector<PrintJobImage>& images,
                           QObject* parent = nullptr);
    static const std::vector<std::string>& identifiers(Kind kind);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset();

    std::string key(int column) const;
    // JPEG decodes of thumbnails since the process started.
    static long long thumbnailDecodes();

private:
    QPixmap thumbnail(int row) const;

    Kind kind_;
    const std::vector<PrintJobRecord>& jobs_;
    const std::vector<PrintJobImage>& images_;
    mutable QHash<qint64, QPixmap> thumbnails_;
};

// Draws the favourite cell's star and label dot.
class FavoriteCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static void paintCell(QPainter& painter, const QRect& rect, const QFont& font, const history::FavoriteCell& cell);
};

// The "Print History" window: the searchable list of recorded jobs, a detail pane with the
// job's editable name, notes and client, its print conditions and images, and the actions on it.
class PrintHistoryViewController : public Screen {
    Q_OBJECT
public:
    explicit PrintHistoryViewController(QWidget* parent = nullptr);
    ~PrintHistoryViewController() override;

    // Reads the list again; keeps the selected job selected when asked and still listed.
    void reloadJobs(bool preservingSelection);
    void refreshDetail();
    std::optional<PrintJobRecord> selectedJob() const;
    // The row under the pointer when it holds a job, else the selected job.
    std::optional<PrintJobRecord> menuTargetJob(int clickedRow) const;
    const std::vector<PrintJobRecord>& jobs() const { return jobs_; }
    const std::vector<PrintJobImage>& detailImages() const { return detailImages_; }
    void selectRow(int row);

    // Edits.
    void humanFieldChanged();
    // Fills `menu` for the jobs table's row `clickedRow` (-1: none), from scratch.
    void fillJobsMenu(QMenu& menu, int clickedRow);
    void toggleFavoriteFromMenu(QAction* sender);
    void setColorFromMenu(QAction* sender);
    void renameColors();
    static QPixmap colorSwatch(int label, int size);

    // Actions.
    void reopenJob();
    void addToQueue();
    void deleteJob();
    // Fills the images table's menu for row `clickedRow` (-1: none).
    void fillImagesMenu(QMenu& menu, int clickedRow);
    void revealImage(int row);
    void exportHistory();
    void importHistory();

    QLineEdit* searchField = nullptr;
    QTableView* jobsTableView = nullptr;
    QLineEdit* jobNameField = nullptr;
    QLabel* jobDateLabel = nullptr;
    QLineEdit* clientField = nullptr;
    QLineEdit* notesField = nullptr;
    QLabel* technicalLabel = nullptr;
    QLabel* imagesLabel = nullptr;
    QLabel* sheetThumbnailView = nullptr;
    QTableView* imagesTableView = nullptr;
    QPushButton* reopenButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QLineEdit* firstNameField = nullptr;
    QLineEdit* lastNameField = nullptr;
    QLineEdit* businessField = nullptr;
    QLineEdit* emailField = nullptr;
    QLineEdit* phoneField = nullptr;
    QLineEdit* addressField = nullptr;
    QPushButton* addToQueueButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* importButton = nullptr;
    // Restarted by each keystroke in the search field; reloads when it fires.
    QTimer* searchTimer = nullptr;

    std::vector<QLineEdit*> clientFields() const;

protected:
    bool event(QEvent* event) override;

private:
    void buildLayout();
    std::optional<PrintJobRecord> jobWithID(std::int64_t id) const;
    static std::optional<std::int64_t> jobIDOf(const QAction* action);

    std::vector<PrintJobRecord> jobs_;
    std::vector<PrintJobImage> detailImages_;
    std::vector<PrintJobImage> noImages_;
    std::vector<PrintJobRecord> noJobs_;
    PrintHistoryTableModel* jobsModel_ = nullptr;
    PrintHistoryTableModel* imagesModel_ = nullptr;
    // The job the detail fields were filled from: an edit is saved to it.
    std::optional<std::int64_t> detailJobID_;
};

// The way into the print history: the window, the Window-menu item, the thumbnail backfill at
// launch, and the export and import of the whole history.
class PrintHistoryWindowLauncher {
public:
    static PrintHistoryWindowLauncher& shared();

    void install(bool addMenuItem);
    static PrintHistoryViewController* showWindow();
    static void exportPrintHistory(std::optional<AlertParent> window);
    static void importPrintHistory(std::optional<AlertParent> window);

    // What install starts on a utility queue with the open database; tests count it.
    std::function<void(std::shared_ptr<VarnelDatabase>)> backfill;

private:
    PrintHistoryWindowLauncher();
};

}  // namespace palomir
