#pragma once

#include <optional>
#include <vector>

#include "platform/foundation/alert_service.h"
#include "platform/ui/screen.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/ui/favorite_cell_delegate.h"
#include "printqueue/ui/print_history_table_model.h"
#include "printqueue/ui/print_history_window_launcher.h"
#include "store/print_job_record.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;
class QVBoxLayout;

class QFontMetrics;

namespace palomir {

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's panes top to bottom: the search field, the jobs table beside the selected
    // job's detail (its fields, its conditions, its images), and the button bar.
    void buildLayout();
    void buildSearchField(QVBoxLayout* outer);
    void buildJobsTable(QSplitter* splitter);
    void buildDetailFields(QVBoxLayout* detailLayout);
    void buildConditions(QVBoxLayout* detailLayout);
    void buildImagesTable(QVBoxLayout* detailLayout);
    void buildButtons(QVBoxLayout* outer);
    // The conditions block laid out for the label's width (again on each resize).
    void showTechnicalLines();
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
    std::vector<std::string> technicalLines_;
};

// Lines of "  ·  "-separated items laid out for `width`: items share a line while it fits
// and a line too wide breaks between items, so no line starts or ends with a separator.
QString linesWithinWidth(const std::vector<std::string>& lines, const QFontMetrics& metrics, int width);

}  // namespace palomir
