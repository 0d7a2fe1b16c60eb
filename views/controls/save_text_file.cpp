/*
 * Shows a save panel for a .txt file and writes the text once a place is chosen. run only starts
 * the panel; the write, the warning and the call to onSaved belong to the completion. Without a
 * panel service run does nothing.
 */
#include "views/controls/save_text_file.h"

#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"

namespace palomir {

namespace {

void warnNotSaved(const FileWriteError& error) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    std::string reason = error.what();
    // Ends the reason with a full stop, so "disk full" reads "disk full. Choose another folder…".
    if (!reason.empty() && reason.back() != '.') reason += '.';
    alerts->runModal({AlertStyle::warning,
                      "Could not save file",
                      reason + " Choose another folder or name, then save again.",
                      {"OK"}});
}

}  // namespace

void SaveTextFile::run() const {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.canCreateDirectories = true;
    request.allowedExtensions = {"txt"};
    request.nameFieldStringValue = suggestedName.value_or("");
    panels->beginSavePanel(request,
                           [text = fileContentToWrite, saved = onSaved](std::optional<std::filesystem::path> chosen) {
                               // The user cancelled: nothing is written and no alert appears.
                               if (!chosen) return;
                               try {
                                   writeFileAtomically(*chosen, text);
                               } catch (const FileWriteError& error) {
                                   warnNotSaved(error);
                                   return;
                               }
                               // onSaved may be unset, and calling an empty std::function throws.
                               if (saved) saved(*chosen);
                           });
}

}  // namespace palomir
