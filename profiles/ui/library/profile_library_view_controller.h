#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>

#include "platform/ui/screen.h"
#include "profiles/ui/library/profile_library_entries.h"

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace palomir {

class CurvePreviewThumbView;
class ProofRampStripView;

// The table model over the library's rows: group rows are semibold headers that cannot be selected or focused.
class ProfileLibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ProfileLibraryTableModel(const ProfileLibraryEntries& entries, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void reset();

private:
    const ProfileLibraryEntries& entries_;
};

// The "Profile Library" window: the grouped list of the profiles folder and a detail pane.
class ProfileLibraryViewController : public Screen {
    Q_OBJECT
public:
    using EntryKind = ProfileLibraryEntries::EntryKind;
    using Entry = ProfileLibraryEntries::Entry;
    using Row = ProfileLibraryEntries::Row;
    using PLMPreview = ProfileLibraryEntries::PLMPreview;

    static constexpr const char* kEmptyLibraryText =
        "Library is empty \u2014 save a preset from Advanced Toning or the linearization screen";

    explicit ProfileLibraryViewController(QWidget* parent = nullptr);

    // Fronts the one library window (making it when there is none) and rescans; nullptr
    // when the window is not registered.
    static ProfileLibraryViewController* showLibraryWindow();

    void reloadEntries();
    void updateDetail();
    std::optional<Entry> selectedEntry() const;
    const std::vector<Row>& rows() const { return entries_.rows(); }
    // Selects table row `row` (group rows stay unselected).
    void selectRow(int row);
    // The file actions. Each but import works on the selected entry's file alone and does
    // nothing without one; failures show an alert. Import checks and copies on a worker,
    // with a progress sheet when the files hold importProgressBytes or more; its button is
    // disabled until importFinished, and one alert names every file refused.
    void importProfiles();
    bool importing() const { return importing_; }
    static constexpr std::uint64_t importProgressBytes = 8u << 20;
    void exportSelected();
    void duplicateSelected();
    void renameSelected();
    void deleteSelected();
    // The selected entry's file, or the profiles folder itself without a selection.
    void revealSelected();
    void useSelectedInPrintLayout();
    // A warning with one "OK".
    static void showFailure(const std::string& title, const std::string& detail);

    void broughtForward() override { reloadEntries(); }

signals:
    void importFinished();

public:
    QTableView* tableView = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* kindLabel = nullptr;
    QLabel* detailLabel = nullptr;
    QLabel* notesLabel = nullptr;
    ProofRampStripView* rampStripView = nullptr;
    CurvePreviewThumbView* curvePreviewView = nullptr;
    QPushButton* useInLayoutButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* revealButton = nullptr;
    // The file actions under the list, compact enough for the window's width.
    QToolButton* importButton = nullptr;
    QToolButton* exportButton = nullptr;
    QToolButton* duplicateButton = nullptr;
    QToolButton* renameButton = nullptr;
    QToolButton* deleteButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list (the table over the file buttons) beside the selected entry's detail.
    void buildTable();
    QVBoxLayout* buildDetail();
    QVBoxLayout* buildList();
    void finishImport();
    // The tooltips of the buttons that act on the selected file: what they need while it is
    // missing (or, for Use in Print Layout, is a toning profile).
    void showWhatTheSelectionButtonsNeed(bool selected, bool toningProfile);
    void showPreviews(std::vector<CIELab> labs, std::vector<double> correction, std::vector<std::vector<double>> quad,
                      std::vector<std::string> quadInks);

    ProfileLibraryEntries entries_;
    ProfileLibraryTableModel* model_ = nullptr;
    bool importing_ = false;
};

// Puts "Profile Library…" into the Window menu once and keeps the item for the process's life.
class ProfileLibraryWindowLauncher {
public:
    static ProfileLibraryWindowLauncher& shared();
    void installMenuItem();
    void openProfileLibrary() { (void)ProfileLibraryViewController::showLibraryWindow(); }

private:
    ProfileLibraryWindowLauncher() = default;
};

}  // namespace palomir
