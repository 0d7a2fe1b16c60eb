// The Save button of the linearization window: one export per press, chosen by the
// export menu's tag.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/quad/gutenprint_ink_xml.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "imaging/photoshop_cube_lut.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/system_log.h"
#include "profiles/documents/ink_component_save_manager.h"

namespace palomir {

namespace {

// Turns one press of Save into one export. saveSelectedExport first lets
// confirmCorrectionTypeBeforeSave stop the press, reads the tag from the menu, checks
// exportRequirementMet and then hands over to the method for that tag. saveRequirementText relies
// on the same check to say what is still to be opened. The values have to match the data stored in
// the menu's items, and 9 is also tested as a plain number in didSelectExportFileType; quadTag
// stands in for a tag out of range.
enum ExportTag {
    quadTag = 0,
    quadForInstallingTag = 1,
    correctionACVTag = 2,
    correctionCubeTag = 3,
    smoothedACVTag = 4,
    smoothedCubeTag = 5,
    targetACVTag = 6,
    targetCubeTag = 7,
    measurementTextTag = 8,
    gutenprintFolderTag = 9,
    inkComponentTag = 10,
    iccProfileTag = 11,
    processFileTag = 12,
    varnelChromeProfileTag = 13,
    measuredSoftProofTag = 14,
    targetSoftProofTag = 15,
};

// Searches from the start again after each removal, so a match formed by the removal goes too:
// ".t.txtxt" becomes ".txt" and then empty. The part must not be empty, since an empty string is
// found every time and the loop wouldn't end.
void eraseAll(std::string& text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
}

// The panel and the alerts are both handed to the saving code, so without either service nothing
// is opened.
void saveSoftProofCube(const std::vector<CIELab>& labs) {
    FilePanelService* panels = FilePanelService::current();
    AlertService* alerts = AlertService::current();
    if (!panels || !alerts) return;
    PhotoshopCubeLUT(labs).saveWithPanel(*panels, *alerts);
}

void warn(const std::string& message, const std::string& informative) {
    if (AlertService* alerts = AlertService::current())
        alerts->runModal({AlertStyle::warning, message, informative, {"OK"}});
}

}  // namespace

// Removes the extensions wherever they stand in the name, not just at the end: "scan.txt.ti3"
// becomes "scan-PLM".
std::string v3LinearizationViewController::measurementTextName(std::string field) {
    eraseAll(field, ".txt");
    eraseAll(field, ".ti3");
    return field + "-PLM";
}

// Says whether the data for a tag is there, and saveSelectedExport depends on it before using the
// model's optional values. The tags that need no model come before the null check; an empty list
// counts as missing.
bool v3LinearizationViewController::exportRequirementMet(int tag) const {
    // Looks at the folder alone; exportGutenprintFolder checks the model and quad itself and shows
    // a warning if they are missing.
    if (tag == gutenprintFolderTag) return userSelectedFolderURL.has_value();
    if (tag == processFileTag || tag == varnelChromeProfileTag) return true;
    if (!model) return false;
    switch (tag) {
    case correctionACVTag:
    case correctionCubeTag:
        return model->correctionCurve && model->correctionCurve->correctionCurveArray &&
               !model->correctionCurve->correctionCurveArray->empty();
    case smoothedACVTag:
    case smoothedCubeTag:
    case measurementTextTag:
    case iccProfileTag:
    case measuredSoftProofTag: return model->smoothedMeasurements && !model->smoothedMeasurements->empty();
    case targetACVTag:
    case targetCubeTag:
    case targetSoftProofTag: return !model->targetCIELab.empty();
    default:  // the .quad and the ink component
        return model->quadToSave && !model->quadToSave->empty() && quadData != nullptr;
    }
}

// Returns an empty string when the chosen export can run, otherwise a hint for the user. A missing
// menu, or an item without data, which reads as 0, is treated as the plain .quad export.
std::string v3LinearizationViewController::saveRequirementText() const {
    int tag = exportTypePopUpMenu ? exportTypePopUpMenu->currentData().toInt() : quadTag;
    if (tag < quadTag || tag > targetSoftProofTag) tag = quadTag;
    if (exportRequirementMet(tag)) return {};
    switch (tag) {
    case quadTag:
    case quadForInstallingTag:
    case inkComponentTag:
        // The quad is asked for first, so with nothing loaded the user is told to open a .quad,
        // and once that is done, to open a measurement file.
        if (!quadData) return "Open a .quad to save a linearized curve";
        return "Open a measurement file to save a linearized curve";
    case gutenprintFolderTag: return "Choose the export again to pick the folder it writes into";
    case correctionACVTag:
    case correctionCubeTag: return "Open a measurement file to save its correction";
    case targetACVTag:
    case targetCubeTag:
    case targetSoftProofTag: return "Open a measurement file to save its target";
    // Covers the exports that need smoothed readings. The process file and tag 13 don't get here,
    // because their requirement is met at all times.
    default: return "Open a measurement file to save its readings";
    }
}

void v3LinearizationViewController::saveSelectedExport() {
    // Comes before everything else, so a curve built for the other type is not written; the user
    // has to press Save again.
    if (!confirmCorrectionTypeBeforeSave()) return;
    int tag = exportTypePopUpMenu->currentData().toInt();
    if (tag < quadTag || tag > targetSoftProofTag) tag = quadTag;
    // Only the export for installing installs; every other .quad save just writes the file.
    if (quadData && (tag == quadTag || tag == quadForInstallingTag))
        quadData->autoInstall = tag == quadForInstallingTag;
    // The cases below use model and its optional values directly, so this check has to stay ahead
    // of them.
    if (!exportRequirementMet(tag)) return;
    switch (tag) {
    case quadTag:
    case quadForInstallingTag: saveLinearizedQuad(); break;
    case correctionACVTag: model->exportCorrectionACV(); break;
    case correctionCubeTag: model->exportCorrectionCube(); break;
    case smoothedACVTag: model->exportSmoothedACV(); break;
    case smoothedCubeTag: saveSoftProofCube(*model->smoothedMeasurements); break;
    case targetACVTag: model->exportTargetACV(); break;
    case targetCubeTag: saveSoftProofCube(model->targetCIELab); break;
    case measurementTextTag: exportMeasurementText(); break;
    case gutenprintFolderTag: exportGutenprintFolder(); break;
    case inkComponentTag: saveInkComponent(); break;
    case iccProfileTag: exportICCProfile(); break;
    case processFileTag: saveProcessFile(); break;
    case varnelChromeProfileTag: saveVarnelChromeProfile(); break;
    case measuredSoftProofTag: exportMeasuredSoftProofICC(); break;
    case targetSoftProofTag: exportTargetSoftProofICC(); break;
    }
}

// Copies the curves and notes into quadData, which the saving code then reads. Returns false, with
// quadData untouched, if the curves or the quad are missing, so callers must stop there.
bool v3LinearizationViewController::prepareQuadForSaving() {
    if (!model || !model->quadToSave || model->quadToSave->empty() || !quadData) return false;
    quadData->outputQuadCurveArray = model->quadToSave;
    // Rebuilt from the notes view every time, so the two naming lines never pile up.
    quadData->quadNotes = quadNotesTextView->toPlainText().toStdString() +
                          "\nLinearized from measurement file: " + measurementFileNameTextField->text().toStdString() +
                          "\nand input quad file: " + quadFileNameTextField->text().toStdString();
    return true;
}

void v3LinearizationViewController::saveLinearizedQuad() {
    if (!prepareQuadForSaving()) return;
    const std::string suggested = quadFileNameTextField->text().toStdString() + "-";
    if (quadData->inkList.empty()) return;
    std::string text;
    try {
        // The text is made before the panel opens, so a problem with the curves is reported before
        // the user is asked for a file name.
        text = quadData->quadText(*quadData->outputQuadCurveArray).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(quadData, std::move(text), suggested);
}

void v3LinearizationViewController::saveInkComponent() {
    if (!prepareQuadForSaving()) return;
    // The component is built from quadData, so prepareQuadForSaving has to run first to give it
    // the current curves and notes.
    InkComponentSaveManager(*quadData, model->targetCIELab).saveComponent();
}

void v3LinearizationViewController::exportMeasurementText() {
    // Repeats the check made in saveSelectedExport, so that the method also holds when called on
    // its own.
    if (!model || !model->smoothedMeasurements || model->smoothedMeasurements->empty()) return;
    model->exportMeasurementText(measurementTextName(measurementFileNameTextField->text().toStdString()));
}

void v3LinearizationViewController::exportICCProfile() {
    if (!model || !model->smoothedMeasurements || model->smoothedMeasurements->empty()) return;
    model->saveICC(measurementFileNameTextField->text().toStdString());
}

void v3LinearizationViewController::exportMeasuredSoftProofICC() {
    if (!model || !model->smoothedMeasurements || model->smoothedMeasurements->empty()) return;
    // The first argument chooses the source: false for the measured readings, true for the target,
    // as in exportTargetSoftProofICC. Both are given the measurement file's name.
    model->saveSoftProofICC(false, measurementFileNameTextField->text().toStdString());
}

void v3LinearizationViewController::exportTargetSoftProofICC() {
    if (!model || model->targetCIELab.empty()) return;
    model->saveSoftProofICC(true, measurementFileNameTextField->text().toStdString());
}

// Writes one file per ink that has a channel name, and a reference quad beside them. It takes the
// curves from the model directly and doesn't go through prepareQuadForSaving.
void v3LinearizationViewController::exportGutenprintFolder() {
    if (!userSelectedFolderURL) return;
    if (!model || !model->quadToSave || !quadData) {
        warn("Can't export data",
             "Please make sure there is a measurement and quad file loaded and that there are no linearization "
             "errors, then try saving again.");
        return;
    }
    std::string text;
    try {
        // Made before any file is written, so a curve problem leaves the folder as it was.
        text = quadData->quadText(*model->quadToSave).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    const std::filesystem::path folder = *userSelectedFolderURL;
    // A path ending in a slash has no file name, so the name is taken from its parent path:
    // "/tmp/curves" and "/tmp/curves/" both give "curves".
    const std::string paper = (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
    writeGutenprintChannelFiles(*model->quadToSave, quadData->inkList, folder, paper);
    writeReferenceQuad(text, folder);
}

void v3LinearizationViewController::writeGutenprintChannelFiles(const Curves& curves,
                                                                const std::vector<std::string>& inkList,
                                                                const std::filesystem::path& folder,
                                                                const std::string& paperName) {
    // Curves and inks are paired by position, and the loop ends with the shorter of the two lists.
    for (size_t i = 0; i < inkList.size() && i < curves.size(); ++i) {
        gutenprintInkXML xml(curves[i], inkList[i], paperName);
        // An empty file name means there is no channel for this ink; it is logged and skipped, and
        // the other inks are still written.
        if (xml.channelFileName.empty()) {
            SystemLog::write(LogLevel::info, "export", "Gutenprint export: no Gutenprint ink for " + inkList[i]);
            continue;
        }
        try {
            writeFileAtomically(folder / xml.channelFileName, xml.lut);
        } catch (const FileWriteError& error) {
            warn("can't save xml", error.what());
            // Stops at the first failed write, so a folder that can't be written gives one warning
            // rather than one per ink. Files already written stay there.
            return;
        }
    }
}

}  // namespace palomir
