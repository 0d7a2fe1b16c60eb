/*
 * Connects the print history to the rest of the app: it puts the menu item in place, starts the
 * thumbnail backfill in the background, opens the history window, and writes or reads the whole
 * history as one archive file. Export and import follow the same path: take the database from the
 * shared history store, ask the file panel for a path, do the work inside one try block and report
 * a single alert. Import also reloads the history windows that are open.
 */
#include "printqueue/ui/print_history_window_launcher.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/dispatch/global_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printqueue/ui/print_history_support.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {

using history::decodeJPEG;
using history::kThumbnailRowHeight;
using history::openDatabase;
using history::qColor;
using history::writeDiagnosticLine;

namespace {

// Passed to both the read and the refusal text, so the limit a user is told is the one that was
// applied.
constexpr std::uint64_t kImportLimit = std::uint64_t(2) << 30;  // 2 GiB
// The mark by which install recognises an item it added earlier, whatever title that item carries.
constexpr const char* kLauncherActionName = "openPrintHistory:";

// Result alerts: a sheet on the given window, else app-modal.
// A result that went through is information; one that failed, a warning.
void showResult(const std::optional<AlertParent>& window, const std::string& message, const std::string& info,
                AlertStyle style = AlertStyle::informational) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert;
    alert.style = style;
    alert.messageText = message;
    alert.informativeText = info;
    alert.buttons = {"OK"};
    // Both checks are needed: an optional can be set and still hold an empty parent, and that case
    // goes app-modal too.
    if (window && *window)
        alerts->beginSheet(*window, alert, [](AlertResponse) {});
    else
        alerts->runModal(alert);
}

void showUnavailable(const std::optional<AlertParent>& window) {
    showResult(window, "Print history unavailable", "The shared store could not be opened.", AlertStyle::warning);
}

std::string lastComponent(const std::filesystem::path& path) { return path.filename().string(); }

}  // namespace

// The real backfill is only a default; the member is public, so it can be swapped on the shared
// instance before install runs.
PrintHistoryWindowLauncher::PrintHistoryWindowLauncher() : backfill(history::backfillThumbnails) {}

PrintHistoryWindowLauncher& PrintHistoryWindowLauncher::shared() {
    static PrintHistoryWindowLauncher launcher;
    return launcher;
}

void PrintHistoryWindowLauncher::install(bool addMenuItem) {
    if (!VarnelFeatureSet::current().jobHistory) return;
    // The task holds its own copy of the function and a share of the database, so neither a later
    // change to backfill nor the end of this call affects work already queued. Each call queues a
    // run; the duplicate check below covers the menu item alone, so two calls give two runs and
    // one item.
    if (auto database = openDatabase())
        GlobalQueue::utility([run = backfill, database] {
            // Calling an empty std::function would throw on the queue.
            if (run) run(database);
        });
    if (!addMenuItem) return;
    Menu* window = MainMenuModel::shared().menu({"Window"});
    if (!window) return;
    for (const auto& item : window->items())
        if (item->actionName() == kLauncherActionName) return;
    auto item = MenuItem::make(
        "Print History\u2026", [] { (void)showWindow(); }, "Ctrl+Shift+Y");
    // Without this name the search above would miss the item, and the next install would add a
    // second one.
    item->setActionName(kLauncherActionName);
    window->addItem(item);
}

PrintHistoryViewController* PrintHistoryWindowLauncher::showWindow() {
    // The cast gives null when no screen comes back or it is of another class, so callers have to
    // check the result.
    return qobject_cast<PrintHistoryViewController*>(WindowOpener::shared().showOrCreate(printHistoryScreen));
}

void PrintHistoryWindowLauncher::exportPrintHistory(std::optional<AlertParent> window) {
    VarnelStore& store = history::historyStore();
    auto database = store.database();
    // Tested before the panel opens, so nobody picks a file for an export that cannot run.
    if (!database) return showUnavailable(window);
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.title = "Export Print History";
    request.allowedExtensions = {"varnelhistory", "json"};
    // The first ten characters of the formatted time are kept, which leaves the time of day out of
    // the file name.
    request.nameFieldStringValue = "PrintHistory-" +
                                   formatDate(std::chrono::system_clock::now(), DatePattern::minutes).substr(0, 10) +
                                   ".varnelhistory";
    const auto path = panels->runSavePanel(request);
    // A cancelled panel ends the command without an alert.
    if (!path) return;
    std::string message, info;
    try {
        PrintJobArchive archive = PrintJobStore(database).exportArchive(store.sourceApp());
        // The job store's archive is completed here with the custom label names, which has to
        // happen before encode.
        archive.colorLabelNames = ColorLabelStore::customNames();
        writeFileAtomically(*path, archive.encode());
        message = "Exported " + std::to_string(archive.jobs.size()) + " job(s)";
        info = "Saved to " + lastComponent(*path) +
               ".\n\nSource image paths are stored with each placement, so a job can be relinked on another computer.";
    } catch (const std::exception& error) {
        showResult(window, "Export failed", error.what(), AlertStyle::warning);
        return;
    }
    showResult(window, message, info);
}

void PrintHistoryWindowLauncher::importPrintHistory(std::optional<AlertParent> window) {
    auto database = history::historyStore().database();
    if (!database) return showUnavailable(window);
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Import Print History";
    request.allowedExtensions = {"varnelhistory", "json"};
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    const std::filesystem::path& path = chosen.front();
    std::string message, info;
    try {
        // A refused file comes back as a result, not an exception; throwing here sends it through
        // the same alert as a decoding or database error.
        const RegularFileBytes file = readRegularFile(path, kImportLimit);
        if (!file)
            throw std::runtime_error("\u201c" + lastComponent(path) + "\u201d is " +
                                     refusalReason(*file.refusal, kImportLimit) + ".");
        const PrintJobArchive archive = PrintJobArchive::decode(file.bytes);
        // Runs before the jobs are imported, so the names stay merged even if importArchive then
        // throws. An archive without names merges an empty map.
        ColorLabelStore::mergeImportedNames(archive.colorLabelNames.value_or(std::map<std::string, std::string>{}));
        const auto counts = PrintJobStore(database).importArchive(archive);
        message = "Imported " + std::to_string(counts.imported) + " job(s)";
        // One text or the other: with 3 jobs imported and 2 skipped, the alert counts the 2 and
        // leaves out the note on relinking.
        info = counts.skipped > 0
                   ? std::to_string(counts.skipped) + " job(s) were already in this history and were skipped."
                   : "Source files are referenced by their original paths \u2014 reopening a job on a different "
                     "computer may show missing-file placeholders until the images are relinked.";
    } catch (const std::exception& error) {
        showResult(window, "Import failed", error.what(), AlertStyle::warning);
        return;
    }
    // Done ahead of the alert, so the lists are already up to date behind it. Windows showing
    // other screens fail the cast and are passed over.
    for (ScreenWindow* open : WindowRegistry::shared().windows())
        if (auto* history = qobject_cast<PrintHistoryViewController*>(open->screen())) history->reloadJobs(false);
    showResult(window, message, info);
}

}  // namespace palomir
