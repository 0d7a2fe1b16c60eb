/*
 * Runs printer installer scripts and shows what they print. One path picks a script found in the
 * resources folder; the other writes a script to a path chosen in a save panel and runs it from
 * there. Both end in the same output view, replacing its text. The custom path goes in a fixed
 * order: suggest a name, ask for a path, write the file, make it executable, remember it, run it.
 */
#include "rip/ui/qtr_installer_utility_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/resources_folder.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {
// Says where the search looked and what it looks for, so a user can put the installers
// QuadToneRIP ships for their printer where this program finds them.
std::string noInstallersMessage(const std::filesystem::path& folder) {
    return "No printer installers were found in " + folder.string() +
           ".\n\nPalomir-Pro looks in its resource folder (share/palomir-pro beside the program, or the folder "
           "PALOMIR_RESOURCE_DIR names) for a folder whose name contains \"InstallCommands\" holding "
           "Install<Model>.command scripts, and for Install<Model>.command scripts in the resource folder itself.";
}
}  // namespace

QTRInstallerUtilityViewController::QTRInstallerUtilityViewController(QWidget* parent)
    : Screen(parent),
      printerNamesPopupMenu(new QComboBox(this)),
      runButton(new QPushButton(QStringLiteral("Run Installer"), this)),
      installerOutputTextView(new QPlainTextEdit(this)),
      showCustomPrinterStackView(new QCheckBox(QStringLiteral("Custom printer"), this)),
      customPrinterNameStackView(new QWidget(this)),
      customQuadPrinterNameTextField(new QLineEdit(customPrinterNameStackView)),
      saveButton(new QPushButton(QStringLiteral("Save\u2026"), customPrinterNameStackView)),
      context_(RipContext::live()) {
    setTitle("QuadToneRIP Printer Installer");
    installerOutputTextView->setReadOnly(true);
    printerNamesPopupMenu->setMinimumContentsLength(16);
    customQuadPrinterNameTextField->setPlaceholderText(QStringLiteral("Quad printer name"));

    auto* top = new QHBoxLayout;
    top->addWidget(printerNamesPopupMenu, 1);
    top->addWidget(runButton);
    // The row's widget owns this layout and its children, so hiding that one widget hides the name
    // field and the save button together.
    auto* custom = new QHBoxLayout(customPrinterNameStackView);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(customQuadPrinterNameTextField, 1);
    custom->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(installerOutputTextView, 1);
    layout->addWidget(showCustomPrinterStackView);
    layout->addWidget(customPrinterNameStackView);
    customPrinterNameStackView->setVisible(false);
    resize(560, 420);

    connect(runButton, &QPushButton::clicked, this, &QTRInstallerUtilityViewController::didPressRunInstallButton);
    connect(showCustomPrinterStackView, &QCheckBox::toggled, this,
            &QTRInstallerUtilityViewController::showCustomPrinterFields);
    connect(saveButton, &QPushButton::clicked, this, &QTRInstallerUtilityViewController::didPressSave);
    reloadInstallers();
}

// Pop-up rows and the installers vector are filled in the same order, because
// didPressRunInstallButton uses the row number as an index into the vector. Change one and the
// other must follow.
void QTRInstallerUtilityViewController::reloadInstallers() {
    const auto folder = resourcesFolder();
    installers = findResourceInstallers(folder);
    printerNamesPopupMenu->clear();
    for (const auto& installer : installers) printerNamesPopupMenu->addItem(toQString(installer.name));
    runButton->setEnabled(!installers.empty());
    runButton->setToolTip(installers.empty() ? QStringLiteral("No printer installers were found to run") : QString());
    // The message is written just when nothing was found, so a reload that finds scripts leaves
    // earlier output standing.
    if (installers.empty()) installerOutputTextView->setPlainText(toQString(noInstallersMessage(folder)));
}

void QTRInstallerUtilityViewController::didPressRunInstallButton() {
    const int index = printerNamesPopupMenu->currentIndex();
    // An empty pop-up reports index -1, which must be refused before the cast to an unsigned
    // index.
    if (index < 0 || index >= static_cast<int>(installers.size())) return;
    const InstallerScript& script = installers[static_cast<std::size_t>(index)];
    installerOutputTextView->setPlainText(toQString(runInstaller(context_, script)));
    // The curve folder is named after the script's model: "P900" leads to "QuadP900".
    const auto folder = context_.paths.quadToneCurvesFolder() / ("Quad" + script.name);
    // With an error code, is_directory answers false for a folder it can't examine instead of
    // throwing, and then nothing is opened.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) openFolder(context_, folder);
}

void QTRInstallerUtilityViewController::showCustomPrinterFields(bool show) {
    customPrinterNameStackView->setVisible(show);
}

void QTRInstallerUtilityViewController::didPressSave() {
    saveCustomInstaller(customInstallerSuggestedName(fromQString(customQuadPrinterNameTextField->text())));
}

void QTRInstallerUtilityViewController::saveCustomInstaller(const std::string& suggestedName) {
    FilePanelService* panels = FilePanelService::current();
    // Without a panel service there is no way to ask for a path, so nothing is written or run.
    if (!panels) return;
    SavePanelRequest request;
    request.allowedExtensions = {"command"};
    request.canCreateDirectories = true;
    request.nameFieldStringValue = suggestedName;
    // The panel may answer after this window is gone. The QPointer turns null when the window is
    // destroyed, so a late answer is dropped.
    QPointer<QTRInstallerUtilityViewController> self(this);
    panels->beginSavePanel(request, [self](std::optional<std::filesystem::path> chosen) {
        if (self && chosen) self->writeCustomInstaller(*chosen);
    });
}

void QTRInstallerUtilityViewController::writeCustomInstaller(const std::filesystem::path& path) {
    try {
        writeFileAtomically(path, customInstallerScript(context_.paths));
        // 0755 lets the owner write and everyone read and execute; the bits are set after the
        // write because the file must exist first.
        std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0755));
    } catch (const std::exception& e) {
        context_.runAlert(
            {AlertStyle::critical, "Error Saving " + path.stem().string() + ".command file", e.what(), {"OK"}});
        // Returning here keeps customInstallerURL at the last script that was saved in full, and
        // keeps the failed one from being run.
        return;
    }
    customInstallerURL = path;
    runCustomInstaller();
}

void QTRInstallerUtilityViewController::runCustomInstaller() {
    if (!customInstallerURL) return;
    installerOutputTextView->setPlainText(toQString(runInstallerScript(context_, *customInstallerURL)));
}

}  // namespace palomir
