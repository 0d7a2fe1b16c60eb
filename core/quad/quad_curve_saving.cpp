/*
 * Saves a curve as a .quad file and, where it belongs to QuadToneRIP, installs it. There are two
 * ways in: saveQuadWithPanel takes finished text and lets the user choose the place, while
 * installCurve builds the text from curves and writes to a given printer folder. Both check the
 * name first, then write atomically, and only then call install(), because the installer is told
 * just a folder and a curve name and not the contents. Failures before that point end in an alert
 * and leave the later steps undone.
 */
#include "core/quad/quad_curve_saving.h"

#include <algorithm>
#include <cctype>

#include "core/quad/curve_names.h"
#include "core/quad/quad_curve_installer.h"
#include "core/quad/quad_curve_problem.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/unicode_text.h"
#include "platform/foundation/workspace_service.h"

namespace palomir {

namespace {

void showAlert(const Alert& alert) {
    if (auto* alerts = AlertService::current()) alerts->runModal(alert);
}

bool install(const std::string& printerFolder, const std::string& name) {
    // False covers both no registered installer and a refused curve. The notification goes out
    // only after a success, so observers may take it as proof of an installed curve.
    auto installer = currentQuadCurveInstaller();
    if (!installer || !installer->installQuadCurve(printerFolder, name)) return false;
    NotificationCenter::shared().post(kDidInstallQuadCurve, name);
    return true;
}

// One trailing ".quad", in any case, is the extension; anything else stays in the name
// (and then fails the name rule, as a point does).
std::string curveNameOf(const std::string& fileName) {
    // Five is the length of ".quad": "warm.QUAD" gives "warm", and "a.quadb.quad" gives "a.quadb",
    // whose point the name rule then rejects.
    if (endsWithIgnoringAsciiCase(fileName, ".quad")) return fileName.substr(0, fileName.size() - 5);
    return fileName;
}

// Only a folder directly inside QuadToneRIP's own curve folder is a printer folder.
bool isQuadTonePrinterFolder(const std::filesystem::path& folder) {
    std::error_code a, b;
    // Both paths are resolved before they are compared, so symbolic links and ".." do not matter.
    // With the root at /Library/Printers/QTR, quadtone/QuadP900 passes, while quadtone itself and
    // quadtone/QuadP900/old do not, as their parent is another folder.
    auto curves = std::filesystem::weakly_canonical(quadToneRIPRoot() / "quadtone", a);
    auto canonical = std::filesystem::weakly_canonical(folder, b);
    // The resolving also works for paths that do not exist, so the curve folder has to be checked
    // separately.
    return !a && !b && std::filesystem::is_directory(curves, a) && canonical.parent_path() == curves;
}

}  // namespace

void saveQuadWithPanel(std::shared_ptr<QuadDataFile> model, std::string text,
                       std::optional<std::string> suggestedName) {
    auto* panels = FilePanelService::current();
    // Without a panel service or a model there is nothing to ask or save, and the call ends
    // silently.
    if (!panels || !model) return;
    SavePanelRequest request;
    request.canCreateDirectories = true;
    request.allowedExtensions = {"quad"};
    request.nameFieldStringValue = suggestedName.value_or("curve_name");
    request.message = "Name must be < 40 characters, Use only letters, numbers, underscores or dashes.";
    std::error_code ec;
    const auto curves = quadToneRIPRoot() / "quadtone";
    // The panel starts in the curve folder only when the save may lead to an install; otherwise
    // the directory stays unset. The error-code form of exists keeps an unreadable path from
    // throwing.
    if (model->autoInstall && std::filesystem::exists(curves, ec)) request.directory = curves;

    // The closure owns the text and shares the model, since it may run after this function has
    // returned.
    panels->beginSavePanel(request, [model, text = std::move(text)](std::optional<std::filesystem::path> chosen) {
        // A cancelled panel gives no path; that and a path without a file name end the save
        // without an alert.
        if (!chosen || chosen->empty() || !chosen->has_filename()) return;
        const std::string name = curveNameOf(chosen->filename().string());
        if (!isValidProfileName(name)) {
            showAlert(
                {AlertStyle::critical,
                 "Error Saving Quad File",
                 "\n\nCurve names must be fewer than 40 characters, start with a letter, and only contain letters, "
                 "numbers, underscores or dahses.\n\nPress the Save button again and enter a valid file name",
                 {"OK"}});
            return;
        }
        const auto folder = chosen->parent_path();
        // The file name is rebuilt from the checked name, so a choice of "warm.QUAD" is written as
        // "warm.quad".
        const auto url = folder / (name + ".quad");
        try {
            writeFileAtomically(url, text);
        } catch (const std::exception& e) {
            showAlert({AlertStyle::critical, "Error Saving Quad File", e.what(), {"OK"}});
            return;
        }
        // The result is ignored on purpose of order: the file is already on disk, so the callback
        // and the reveal below follow even when the install is refused.
        if (model->autoInstall && isQuadTonePrinterFolder(folder)) install(folder.filename().string(), name);
        if (model->onQuadSaved) model->onQuadSaved(url);
        if (auto* workspace = WorkspaceService::current()) workspace->revealInFileManager({url});
    });
}

std::optional<std::filesystem::path> installCurve(const QuadDataFile& model, const QuadDataFile::Curves& curves,
                                                  const std::string& name, const std::filesystem::path& printerFolder) {
    // A model without inks gives no alert, and this comes before the name check, so even a bad
    // name stays silent here.
    if (model.inkList.empty()) return std::nullopt;
    if (!isValidProfileName(name)) {
        showAlert({AlertStyle::critical,
                   "Invalid Curve Name",
                   "Curve names must be fewer than 40 characters, start with a letter, and contain only letters, "
                   "numbers, underscores or dashes.",
                   {"OK"}});
        return std::nullopt;
    }
    std::string text;
    try {
        // The whole text is built and checked before the disk is touched, so a curve set that does
        // not fit leaves an existing file of that name as it was.
        text = model.quadText(curves).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return std::nullopt;
    }
    const auto file = printerFolder / (name + ".quad");
    try {
        writeFileAtomically(file, text);
    } catch (const std::exception& e) {
        showAlert({AlertStyle::critical,
                   "Could Not Write Curve",
                   std::string(e.what()) +
                       "\n\nIf this is a permissions error, make sure you may write to that folder, or save the curve "
                       "manually into:\n" +
                       printerFolder.string(),
                   {"OK"}});
        return std::nullopt;
    }
    // A path ending in a slash has an empty file name: for "quadtone/QuadP900/" the parent is
    // "quadtone/QuadP900", which yields the wanted "QuadP900".
    const auto folderName = (printerFolder.has_filename() ? printerFolder : printerFolder.parent_path()).filename();
    // Unlike the panel path, neither autoInstall nor the folder's place under QuadToneRIP is
    // checked here; choosing the folder is up to the caller.
    if (!install(folderName.string(), name)) return std::nullopt;
    return file;
}

}  // namespace palomir
