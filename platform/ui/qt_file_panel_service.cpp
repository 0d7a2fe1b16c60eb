#include "platform/ui/qt_file_panel_service.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <memory>

#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

QStringList nameFilters(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return {};
    QStringList patterns;
    for (const auto& ext : extensions) {
        QString e = toQString(ext);
        if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
        // Patterns match case-sensitively on Linux; "X.TIF" is as good as "x.tif".
        patterns << QStringLiteral("*.") + e.toLower() << QStringLiteral("*.") + e.toUpper();
    }
    patterns.removeDuplicates();
    return {QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void configureCommon(QFileDialog& dialog, const std::string& title, const std::string& message,
                     const std::string& prompt, const std::vector<std::string>& extensions,
                     const std::optional<std::filesystem::path>& directory, bool canCreateDirectories) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, !canCreateDirectories);
    if (!title.empty()) dialog.setWindowTitle(toQString(title));
    if (!prompt.empty()) dialog.setLabelText(QFileDialog::Accept, toQString(prompt));
    if (auto filters = nameFilters(extensions); !filters.isEmpty()) dialog.setNameFilters(filters);
    if (directory) dialog.setDirectory(pathToQString(*directory));
    if (!message.empty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* label = new QLabel(toQString(message), &dialog);
            label->setObjectName(QStringLiteral("panelMessage"));
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
}

std::vector<std::filesystem::path> selectedPaths(const QFileDialog& dialog) {
    std::vector<std::filesystem::path> paths;
    for (const QString& f : dialog.selectedFiles()) paths.push_back(pathFromQString(f));
    return paths;
}

}  // namespace

QFileDialog* QtFilePanelService::makeOpenDialog(const OpenPanelRequest& request) {
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else if (request.allowsMultipleSelection) {
        dialog->setFileMode(QFileDialog::ExistingFiles);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    configureCommon(*dialog, request.title, request.message, request.prompt, request.allowedExtensions,
                    request.directory, request.canCreateDirectories);
    return dialog;
}

QFileDialog* QtFilePanelService::makeSaveDialog(const SavePanelRequest& request) {
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    configureCommon(*dialog, request.title, request.message, request.prompt, request.allowedExtensions,
                    request.directory, request.canCreateDirectories);
    if (!request.allowedExtensions.empty()) dialog->setDefaultSuffix(toQString(request.allowedExtensions.front()));
    if (request.choice && !request.choice->items.empty()) {
        // The dialog's file-type pop-up is the choice: each item its own filter and suffix.
        QStringList filters;
        std::vector<QString> suffixes;
        for (const auto& item : request.choice->items) {
            QStringList patterns;
            for (const auto& e : item.allowedExtensions) patterns << QStringLiteral("*.") + toQString(e);
            filters << toQString(item.title) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                           QLatin1Char(')');
            suffixes.push_back(item.allowedExtensions.empty() ? QString() : toQString(item.allowedExtensions.front()));
        }
        dialog->setNameFilters(filters);
        const int initial = std::clamp(request.choice->initial, 0, static_cast<int>(filters.size()) - 1);
        dialog->selectNameFilter(filters[initial]);
        dialog->setDefaultSuffix(suffixes[static_cast<std::size_t>(initial)]);
        if (!request.choice->label.empty())
            dialog->setLabelText(QFileDialog::FileType, toQString(request.choice->label));
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, filters, suffixes](const QString& f) {
            const auto index = filters.indexOf(f);
            if (index >= 0) dialog->setDefaultSuffix(suffixes[static_cast<std::size_t>(index)]);
        });
    }
    if (!request.nameFieldStringValue.empty()) dialog->selectFile(toQString(request.nameFieldStringValue));
    return dialog;
}

std::vector<std::filesystem::path> QtFilePanelService::runOpenPanel(const OpenPanelRequest& request) {
    std::unique_ptr<QFileDialog> dialog(makeOpenDialog(request));
    if (dialog->exec() != QDialog::Accepted) return {};
    return selectedPaths(*dialog);
}

std::optional<std::filesystem::path> QtFilePanelService::runSavePanel(const SavePanelRequest& request) {
    std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    auto paths = selectedPaths(*dialog);
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

std::optional<SavePanelAnswer> QtFilePanelService::runSavePanelWithChoice(const SavePanelRequest& request) {
    std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    auto paths = selectedPaths(*dialog);
    if (paths.empty()) return std::nullopt;
    int choice = -1;
    if (request.choice) choice = static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter()));
    return SavePanelAnswer{paths.front(), choice};
}

void QtFilePanelService::beginOpenPanel(const OpenPanelRequest& request,
                                        std::function<void(std::vector<std::filesystem::path>)> completion) {
    QFileDialog* dialog = makeOpenDialog(request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
        completion(result == QDialog::Accepted ? selectedPaths(*dialog) : std::vector<std::filesystem::path>{});
    });
    dialog->open();
}

void QtFilePanelService::beginSavePanel(const SavePanelRequest& request,
                                        std::function<void(std::optional<std::filesystem::path>)> completion) {
    QFileDialog* dialog = makeSaveDialog(request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
        std::optional<std::filesystem::path> chosen;
        if (result == QDialog::Accepted) {
            auto paths = selectedPaths(*dialog);
            if (!paths.empty()) chosen = paths.front();
        }
        completion(chosen);
    });
    dialog->open();
}

}  // namespace palomir
