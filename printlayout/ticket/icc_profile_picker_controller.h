#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printlayout/ticket/icc_profile_catalog.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace palomir {

// The searchable list of every installed printer profile, shown window-modal on the layout
// window. The search starts with the printer's model token; Choose (Return, a double click)
// or Cancel (Escape) ends it, and the completion hears the outcome once.
class ICCProfilePickerController : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<ICCProfileInfo>)>;

    // Builds the picker and applies the pre-filled search; shows nothing.
    ICCProfilePickerController(std::vector<ICCProfileInfo> profiles, std::optional<std::string> selectedPath,
                               const std::string& printerName, QWidget* parent = nullptr);
    ~ICCProfilePickerController() override;

    // Shows the picker on `window`, which then owns it; finishing deletes it. Give it a
    // picker made with new.
    void present(QWidget* window, Completion completion);
    // The picker on screen, if any: one at a time, kept until it finishes.
    static ICCProfilePickerController* shown();

    void applyFilter();
    void chooseSelected();
    // Closes the picker, then calls the completion (once) with the profile or none.
    void finish(std::optional<ICCProfileInfo> profile);

    const std::vector<ICCProfileInfo>& all() const { return all_; }
    std::vector<ICCProfileInfo> filtered() const;
    QLineEdit* searchField() const { return searchField_; }
    QListView* table() const { return table_; }
    QLabel* countLabel() const { return countLabel_; }
    QPushButton* chooseButton() const { return chooseButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The list's roles beside the name (Qt::DisplayRole) and path (Qt::ToolTipRole).
    static constexpr int folderRole = Qt::UserRole + 1;

public slots:
    void reject() override;

private:
    class ProfileListModel;
    class ProfileRowView;

    void buildInterface();
    void prefillSearch(const std::string& printerName);

    std::vector<ICCProfileInfo> all_;
    std::vector<std::string> keys_;  // each profile's search key, made once
    std::vector<size_t> filtered_;   // indices into all_
    std::optional<std::string> selectedPath_;
    Completion completion_;
    QLineEdit* searchField_ = nullptr;
    QListView* table_ = nullptr;
    ProfileListModel* model_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace palomir
