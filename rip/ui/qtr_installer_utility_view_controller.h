#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/ui/screen.h"
#include "rip/quadtone_printer_tools.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace palomir {

// Lists the "Install<Model>.command" scripts among the resources and runs the one chosen,
// showing what it printed; or writes such a script for a printer name typed in, and runs it.
class QTRInstallerUtilityViewController : public Screen {
    Q_OBJECT
public:
    explicit QTRInstallerUtilityViewController(QWidget* parent = nullptr);

    RipContext& context() { return context_; }
    // Lists the scripts of the resources folder again.
    void reloadInstallers();

    void didPressRunInstallButton();
    void showCustomPrinterFields(bool show);
    void didPressSave();
    void saveCustomInstaller(const std::string& suggestedName);
    void runCustomInstaller();

    std::vector<InstallerScript> installers;
    std::optional<std::filesystem::path> customInstallerURL;

    QComboBox* printerNamesPopupMenu;
    QPushButton* runButton;
    QPlainTextEdit* installerOutputTextView;
    QCheckBox* showCustomPrinterStackView;
    QWidget* customPrinterNameStackView;
    QLineEdit* customQuadPrinterNameTextField;
    QPushButton* saveButton;

private:
    void writeCustomInstaller(const std::filesystem::path& path);
    RipContext context_;
};

}  // namespace palomir
