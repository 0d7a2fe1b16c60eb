/*
 * Runs open and save panels on Qt's own file dialog and remembers, per kind of file, the folder
 * last chosen from. A request is turned into a configured dialog by one of two factories, which
 * share a common setup step. The run functions then block on exec(), while the begin functions
 * open the dialog and answer from its finished signal. Accepted paths pass through one helper that
 * stores their folder in the shared settings, where the next panel for the same extensions looks
 * first.
 */
#include "platform/ui/qt_file_panel_service.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardPaths>
#include <QTreeView>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>

#include "platform/foundation/settings.h"
#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

QStringList nameFilters(const std::vector<std::string>& extensions) {
    // No extensions means no filter, so the dialog keeps its default listing.
    if (extensions.empty()) return {};
    QStringList patterns;
    for (const auto& ext : extensions) {
        QString e = toQString(ext);
        if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
        // Patterns match case-sensitively on Linux; "X.TIF" is as good as "x.tif".
        patterns << QStringLiteral("*.") + e.toLower() << QStringLiteral("*.") + e.toUpper();
    }
    // {".tif", "TIF"} yields "*.tif *.TIF" twice, and one pair remains. An extension without
    // letters, such as "001", also gives the same pattern in both cases.
    patterns.removeDuplicates();
    return {QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

// The settings key of a kind of file: its extensions, lower case, sorted, without dots.
std::string folderKey(const std::vector<std::string>& extensions, bool folders) {
    // Folder panels share one key whatever extensions are passed.
    if (folders) return "Panel Folder folders";
    std::set<std::string> kinds;
    for (std::string e : extensions) {
        if (!e.empty() && e.front() == '.') e.erase(0, 1);
        kinds.insert(lowerCased(e));
    }
    std::string key = "Panel Folder ";
    if (kinds.empty()) return key + "*";
    // The prefix ends in a space, which marks the first entry and suppresses its comma: {"TIF",
    // ".jpg"} becomes "Panel Folder jpg,tif". The set sorts and removes duplicates, so the order
    // in a request does not matter.
    for (const auto& k : kinds) key += (key.back() == ' ' ? "" : ",") + k;
    return key;
}

bool isImageKind(const std::vector<std::string>& extensions) {
    static const std::set<std::string> images{"tif", "tiff", "jpg", "jpeg", "png", "psd", "bmp", "gif", "webp"};
    // all_of is true for an empty range, so without this check a panel open to any file would
    // count as an image panel.
    if (extensions.empty()) return false;
    return std::all_of(extensions.begin(), extensions.end(), [](std::string e) {
        if (!e.empty() && e.front() == '.') e.erase(0, 1);
        return images.count(lowerCased(e)) > 0;
    });
}

bool isFolder(const std::filesystem::path& path) {
    // The error_code overload reports an unreadable path as "not a folder" instead of throwing.
    // Relative paths are refused because their meaning depends on the working directory.
    std::error_code error;
    return !path.empty() && path.is_absolute() && std::filesystem::is_directory(path, error);
}

void configureCommon(QFileDialog& dialog, const std::string& title, const std::string& message,
                     const std::string& prompt, const std::vector<std::string>& extensions,
                     const std::optional<std::filesystem::path>& directory, bool canCreateDirectories) {
    // The tree view lookup and the grid layout used below belong to Qt's widget dialog; a native
    // one would not offer them.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, !canCreateDirectories);
    if (!title.empty()) dialog.setWindowTitle(toQString(title));
    if (!prompt.empty()) dialog.setLabelText(QFileDialog::Accept, toQString(prompt));
    if (auto filters = nameFilters(extensions); !filters.isEmpty()) dialog.setNameFilters(filters);
    // Read from the dialog, so the factories must set the file mode before calling this function.
    const bool folders = dialog.fileMode() == QFileDialog::Directory;
    // A folder given in the request wins over the remembered one.
    dialog.setDirectory(pathToQString(directory ? *directory : QtFilePanelService::startFolder(extensions, folders)));
    // The list's columns fit their texts and the name takes the rest, so sizes, kinds and
    // dates read whole in a panel of ordinary width.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (!message.empty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* label = new QLabel(toQString(message), &dialog);
            label->setObjectName(QStringLiteral("panelMessage"));
            label->setWordWrap(true);
            // rowCount() is the first unused row, so the message goes below the dialog's own
            // controls and spans their full width.
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
}

std::vector<std::filesystem::path> selectedPaths(const QFileDialog& dialog) {
    std::vector<std::filesystem::path> paths;
    for (const QString& f : dialog.selectedFiles()) paths.push_back(pathFromQString(f));
    return paths;
}

// The chosen paths, noted for the next panel of their kind.
std::vector<std::filesystem::path> chosenPaths(const QFileDialog& dialog, const std::vector<std::string>& extensions) {
    auto paths = selectedPaths(dialog);
    // The first path stands for the whole selection. A cancelled panel does not get here, so it
    // leaves the remembered folder alone.
    if (!paths.empty())
        QtFilePanelService::noteChosen(extensions, dialog.fileMode() == QFileDialog::Directory, paths.front());
    return paths;
}

}  // namespace

std::filesystem::path QtFilePanelService::startFolder(const std::vector<std::string>& extensions, bool folders) {
    // A remembered folder that has since been removed or unmounted fails isFolder() and the
    // defaults below apply.
    if (auto last = Settings::shared().getString(folderKey(extensions, folders)); last && isFolder(*last)) {
        return *last;
    }
    const auto documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString home = QDir::homePath();
    for (const QString& candidate :
         isImageKind(extensions) ? QStringList{pictures, documents} : QStringList{documents, pictures}) {
        // An unset XDG folder is the home folder itself; that is the last choice below.
        if (!candidate.isEmpty() && candidate != home && isFolder(pathFromQString(candidate)))
            return pathFromQString(candidate);
    }
    // HOME is checked before use; QDir::homePath() is the final answer and is returned unchecked.
    if (const char* env = std::getenv("HOME"); env && isFolder(env)) return env;
    return pathFromQString(home);
}

void QtFilePanelService::noteChosen(const std::vector<std::string>& extensions, bool folders,
                                    const std::filesystem::path& chosen) {
    std::error_code error;
    // A folder panel stores the chosen folder itself, a file panel its parent: "/a/b/x.tif" stores
    // "/a/b". A file about to be saved need not exist yet, since it is the parent that gets
    // checked.
    std::filesystem::path folder =
        std::filesystem::is_directory(chosen, error) && folders ? chosen : chosen.parent_path();
    if (!isFolder(folder)) return;
    Settings::shared().setString(folderKey(extensions, folders), folder.string());
}

// The caller owns the result: the blocking functions wrap it in a unique_ptr, the others set
// WA_DeleteOnClose.
QFileDialog* QtFilePanelService::makeOpenDialog(const OpenPanelRequest& request) {
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Folder mode needs files to be ruled out; when both are allowed, one of the file modes below
    // is used.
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
    // Qt appends the default suffix to a typed name that has none, so the first allowed extension
    // is the one a bare name gets.
    if (!request.allowedExtensions.empty()) dialog->setDefaultSuffix(toQString(request.allowedExtensions.front()));
    if (request.choice && !request.choice->items.empty()) {
        // The dialog's file-type pop-up is the choice: each item its own filter and suffix.
        QStringList filters;
        std::vector<QString> suffixes;
        for (const auto& item : request.choice->items) {
            QStringList patterns;
            for (const auto& e : item.allowedExtensions) patterns << QStringLiteral("*.") + toQString(e);
            // An item titled "TIFF" with tif and tiff becomes "TIFF (*.tif *.tiff)". These filters
            // replace the ones from configureCommon().
            filters << toQString(item.title) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                           QLatin1Char(')');
            suffixes.push_back(item.allowedExtensions.empty() ? QString() : toQString(item.allowedExtensions.front()));
        }
        dialog->setNameFilters(filters);
        // With three items, 7 becomes 2 and -1 becomes 0. The check for empty items above keeps
        // the upper bound from dropping below 0.
        const int initial = std::clamp(request.choice->initial, 0, static_cast<int>(filters.size()) - 1);
        dialog->selectNameFilter(filters[initial]);
        dialog->setDefaultSuffix(suffixes[static_cast<std::size_t>(initial)]);
        if (!request.choice->label.empty())
            dialog->setLabelText(QFileDialog::FileType, toQString(request.choice->label));
        // Keeps the suffix in step when the user switches type. The lists are captured by value
        // because the dialog outlives this function, and both follow the order of the items, so
        // one index serves both.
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
    return chosenPaths(*dialog, request.allowedExtensions);
}

std::optional<std::filesystem::path> QtFilePanelService::runSavePanel(const SavePanelRequest& request) {
    std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    // The folder is stored under the request's own extensions, whichever file type was picked in
    // the dialog.
    auto paths = chosenPaths(*dialog, request.allowedExtensions);
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

std::optional<SavePanelAnswer> QtFilePanelService::runSavePanelWithChoice(const SavePanelRequest& request) {
    std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    auto paths = chosenPaths(*dialog, request.allowedExtensions);
    if (paths.empty()) return std::nullopt;
    int choice = -1;
    // The filters were added in item order, so the selected filter's position is the item's index.
    // Without a choice in the request, -1 is returned.
    if (request.choice) choice = static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter()));
    return SavePanelAnswer{paths.front(), choice};
}

void QtFilePanelService::beginOpenPanel(const OpenPanelRequest& request,
                                        std::function<void(std::vector<std::filesystem::path>)> completion) {
    QFileDialog* dialog = makeOpenDialog(request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler can still read the dialog, since WA_DeleteOnClose deletes it later from the
    // event loop. The extensions are copied because the request may be gone by then. completion is
    // called without a check, so it must hold a function.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion, kinds = request.allowedExtensions](int result) {
                         completion(result == QDialog::Accepted ? chosenPaths(*dialog, kinds)
                                                                : std::vector<std::filesystem::path>{});
                     });
    dialog->open();
}

void QtFilePanelService::beginSavePanel(const SavePanelRequest& request,
                                        std::function<void(std::optional<std::filesystem::path>)> completion) {
    QFileDialog* dialog = makeSaveDialog(request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion, kinds = request.allowedExtensions](int result) {
                         // Stays empty when the panel is cancelled, and completion is called in
                         // that case too.
                         std::optional<std::filesystem::path> chosen;
                         if (result == QDialog::Accepted) {
                             auto paths = chosenPaths(*dialog, kinds);
                             if (!paths.empty()) chosen = paths.front();
                         }
                         completion(chosen);
                     });
    dialog->open();
}

}  // namespace palomir
