// The linearization window's VarnelChrome profile (.vcp) and process file (.vdn) exports.

#include <QLineEdit>
#include <QPlainTextEdit>

#include "diagnostics/application_support_folders.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "measurements/measurement_data.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/system_log.h"
#include "rip/linearization_profiles.h"
#include "rip/rip_paths.h"
#include "rip/varnel_rip_profile_saver.h"
#include "rip/vdn_process_file.h"
#include "views/panels/qt_varnel_rip_save_panel.h"

namespace palomir {

namespace {

// Shown or logged when jsonData() returns nothing, which both exports treat as a curve holding a
// NaN or an infinity.
const char* const kUnwritableNumbers = "The curves hold a number that cannot be written (not a number or infinite).";

// Does nothing when no alert service is current, so callers that need a trace write to the log
// themselves.
void critical(const std::string& title, const std::string& text) {
    if (AlertService* alerts = AlertService::current()) alerts->runModal({AlertStyle::critical, title, text, {"OK"}});
}

// Resolves links and dot segments, and also accepts paths whose last parts do not exist yet. If
// either path cannot be resolved, the comparison is on the text alone, where /a/b/../c still
// equals /a/c.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    if (ea || eb) return a.lexically_normal() == b.lexically_normal();
    return ca == cb;
}

// The profile library's folder, unless the file was saved right into it.
std::optional<std::filesystem::path> libraryFolderOtherThan(const std::filesystem::path& saved) {
    // An empty result means that no second copy is wanted, either because there is no library
    // folder or because the file is already in it.
    std::optional<std::filesystem::path> library = profilesFolderURL();
    if (!library || sameFolder(saved.parent_path(), *library)) return std::nullopt;
    return library;
}

// Writes the bytes where the panel chose; false after the log line and the alert.
bool writeChosenFile(const std::filesystem::path& url, const std::string& bytes, const char* logPrefix,
                     const char* alertTitle) {
    try {
        writeFileAtomically(url, bytes);
    } catch (const FileWriteError& error) {
        SystemLog::write(LogLevel::error, "export", std::string(logPrefix) + error.reason());
        critical(alertTitle, "The file could not be written to " + url.string() + ".");
        return false;
    }
    // Reached only after a successful write, so a failed export does not show up among the recent
    // documents.
    RecentDocuments::shared().noteNewRecentDocument(url);
    return true;
}

}  // namespace

v3LinearizationViewController::VarnelRIPSavePanelMaker& v3LinearizationViewController::varnelRIPSavePanelMaker() {
    // One maker shared by all windows. It starts empty, which selects the Qt panel, and the
    // returned reference lets a caller install another.
    static VarnelRIPSavePanelMaker maker;
    return maker;
}

std::string v3LinearizationViewController::processName() const {
    const std::string field = measurementFileNameTextField->text().toStdString();
    return field.empty() ? "Process" : field;
}

// There are two routes: a model with a quad goes through the RIP save panel and ends there, while
// one without a quad saves a correction profile through the ordinary file panel.
void v3LinearizationViewController::saveVarnelChromeProfile() {
    if (!model || model->targetCIELab.empty()) {
        presentMeasurementLoadFailure();
        return;
    }
    LinearizationProfileInputs inputs;
    inputs.processName = processName();
    const std::string notes = quadNotesTextView->toPlainText().toStdString();
    // Empty notes are left unset rather than stored as an empty string.
    if (!notes.empty()) inputs.notes = notes;
    inputs.correctionTypeText = model->correctionCurveType == CorrectionCurveType::negative ? "negative" : "positive";
    inputs.quadToSave = model->quadToSave;
    if (quadData) inputs.inkList = quadData->inkList;
    if (model->correctionCurve) inputs.correctionCurve = model->correctionCurve->correctionCurveArray;
    inputs.smoothedMeasurements = model->smoothedMeasurements;
    inputs.targetCIELab = model->targetCIELab;
    // Only the presence of a base is passed on, not its curve.
    inputs.hasBaseCorrection = model->baseCorrectionCurve.has_value();

    if (model->quadToSave && !model->quadToSave->empty()) {
        const VarnelChromeProfile profile = linearizationQuadProfile(inputs, Clock::system());
        std::unique_ptr<VarnelRIPSavePanel> panel =
            varnelRIPSavePanelMaker() ? varnelRIPSavePanelMaker()() : std::make_unique<QtVarnelRIPSavePanel>();
        varnel_rip_saving::save(RipContext::live(), *panel, linearizationSaverRequest(profile, inputs));
        return;
    }

    const VarnelChromeProfile profile = linearizationCorrectionProfile(inputs, Clock::system());
    // Serialized before the panel opens, so curves that cannot be written are refused before a
    // place to save is asked for.
    const std::optional<std::string> bytes = profile.jsonData();
    if (!bytes) {
        SystemLog::write(LogLevel::error, "export",
                         std::string("VarnelChromeProfile save failed: ") + kUnwritableNumbers);
        critical("Could Not Save Profile", kUnwritableNumbers);
        return;
    }
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.allowedExtensions = {"vcp"};
    request.nameFieldStringValue = inputs.processName;
    const std::optional<std::filesystem::path> url = panels->runSavePanel(request);
    // No path means that the panel was cancelled, which ends the export without an alert.
    if (!url) return;
    if (!writeChosenFile(*url, *bytes, "VarnelChromeProfile save failed: ", "Could Not Save Profile")) return;
    // The library copy is made only after the chosen file is written, and takes its name from that
    // file, not from the process name suggested in the panel.
    if (libraryFolderOtherThan(*url)) profile.save(url->stem().string());
}

// Needs a model but, unlike the profile export, does not ask for a target ramp.
void v3LinearizationViewController::saveProcessFile() {
    if (!model) {
        presentMeasurementLoadFailure();
        return;
    }
    const std::string name = processName();
    const std::optional<std::string> bytes = VDNProcessFile(*model, name).jsonData();
    if (!bytes) {
        SystemLog::write(LogLevel::error, "export", std::string("VDN save failed: ") + kUnwritableNumbers);
        critical("Could Not Save Process File", kUnwritableNumbers);
        return;
    }
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.allowedExtensions = {"vdn"};
    request.nameFieldStringValue = name;
    // The panel starts in the library folder; a file saved right there needs no second copy below.
    request.directory = profilesFolderURL();
    const std::optional<std::filesystem::path> url = panels->runSavePanel(request);
    if (!url) return;
    if (!writeChosenFile(*url, *bytes, "VDN save failed: ", "Could Not Save Process File")) return;
    // The library copy replaces an older one only by a rename: a failed copy keeps it.
    if (std::optional<std::filesystem::path> library = libraryFolderOtherThan(*url)) {
        try {
            // Uses the same bytes and file name as the chosen file, so the two copies match.
            writeFileAtomically(*library / url->filename(), *bytes);
        } catch (const FileWriteError& error) {
            // Logged without an alert: the file the user chose is already written by now, so the
            // export itself has succeeded.
            SystemLog::write(LogLevel::error, "export", "VDN library copy failed: " + error.reason());
        }
    }
}

}  // namespace palomir
