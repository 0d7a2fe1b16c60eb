#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/screen.h"
#include "quadtools/quad_channel_helpers.h"
#include "views/controls/qor_drop_view.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace palomir {

class QuadCurveGraph;

// What the ink-channel remapping and printer-model migration windows share: opening a
// .quad (panel, drop, file manager), the snapshot of the opened file, migrating it to a
// printer family, reset, the two graphs and saving. Each window lays the controls out and
// adds what its own result needs.
class QuadConversionScreen : public Screen, public QorDropViewDelegate, public PLMExternalFileOpening {
    Q_OBJECT
public:
    const std::set<std::string>& acceptedFileExtensions() const override;
    // Unreadable files and files that are no QuadToneRIP curve are refused.
    bool openExternalFile(const std::filesystem::path& path) override;
    void dropView(QorDropView& view, const std::filesystem::path& file) override;
    void dropView(QorDropView& view, const std::vector<std::filesystem::path>& files) override;

    void openQuadButtonPressed();
    // Of several files the first .quad is read and loaded.
    void receiveDroppedFiles(const std::vector<std::filesystem::path>& files);
    // Parses the file's lines; false, after the alert, when it is no QuadToneRIP curve.
    bool loadQuadFile(std::shared_ptr<QuadDataFile> file);
    // Always from the opened file, so a second family replaces the first.
    void migrate(const std::string& family);
    void resetToOriginal();
    void refreshGraphs();
    // Resets when the sender is a button titled "Reset", else saves.
    void saveOrReset(QObject* sender);
    // The opened file's notes and the migration note, one per line; none without either.
    virtual std::optional<std::string> outputNotes() const;

    std::shared_ptr<QuadDataFile> quadFile;
    std::optional<QuadFileSnapshot> original;
    std::optional<std::string> migratedModel;
    std::optional<std::string> migrationNote;
    std::string defaultSaveTitle = "Save";
    // Which modifier keys are down; Alt stands in for the Option key.
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;

    QorDropView* dropArea() const { return dropView_; }
    QLabel* quadFileName() const { return quadFileName_; }
    QWidget* optionsStackView() const { return optionsStackView_; }
    QComboBox* printerModelPopupMenu() const { return printerModelPopupMenu_; }
    QCheckBox* autoInstallCheckbox() const { return autoInstallCheckbox_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* resetButton() const { return resetButton_; }
    QuadCurveGraph* originalQuadGraph() const { return originalQuadGraph_; }
    QuadCurveGraph* outputQuadGraph() const { return outputQuadGraph_; }

protected:
    explicit QuadConversionScreen(QWidget* parent = nullptr);

    // After a file was taken, a migration and a reset: the window's own views.
    virtual void didLoad() = 0;
    virtual void didMigrate(const QuadCurves& migrated) = 0;
    virtual void didReset() = 0;
    virtual void save() = 0;

    // Checks and saves the file's output curves under `suffix`; `openFirstText` is the
    // informative text of the alert for a save with nothing open.
    void saveOutput(const std::string& openFirstText, const std::string& suffix);
    bool hasOutput() const;
    void updateSaveToolTip();
    // The .quad text of the curves under the file's header, or empty after the problem's alert.
    std::string quadTextOrProblem(const QuadCurves& curves) const;
    void selectOpenedFamily();
    // The window's layout: a row whose left part holds both graphs under their titles,
    // with row 2 of the grid left for the window's text views.
    QGridLayout* layOutCurves(const QString& outputTitle);
    // Reset on the left, Save on the right.
    QHBoxLayout* saveButtonsRow();
    QHBoxLayout* rootLayout_ = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QorDropView* dropView_ = nullptr;
    QLabel* quadFileName_ = nullptr;
    QWidget* optionsStackView_ = nullptr;
    QComboBox* printerModelPopupMenu_ = nullptr;
    QCheckBox* autoInstallCheckbox_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QuadCurveGraph* originalQuadGraph_ = nullptr;
    QuadCurveGraph* outputQuadGraph_ = nullptr;
};

// A read-only text view for .quad text.
QPlainTextEdit* makeQuadTextView(QWidget* parent);
// A centred caption inside a drop view that leaves every mouse and drag event to the view.
void addDropCaption(QorDropView* view, const QString& text);

}  // namespace palomir
