// The component curve editor's Save: three formats, the capping before them and the
// report of capped channels after them.

#include <set>

#include "core/quad/encoded_quad.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/plm_log.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/url.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/segmented_control.h"
#include "profiles/documents/ink_component_save_manager.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/editors/component_curve_editor_view_controller.h"

namespace palomir {

namespace {

// Without an alert service nothing is shown and the caller carries on.
void showAlert(const std::string& message, const std::string& informative) {
    if (auto* alerts = AlertService::current()) alerts->runModal({AlertStyle::warning, message, informative, {"OK"}});
}

// The separator goes between lines, not after the last: "a" and "b" with ", " give "a, b".
std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : separator) + line;
    return out;
}

// What went wrong with a write, without the path the caller already names.
std::string failureText(const std::exception& error) {
    if (const auto* write = dynamic_cast<const FileWriteError*>(&error)) return write->reason();
    return error.what();
}

// The file of a component inside `folder`, or nullopt when its name cannot be one there.
std::optional<std::filesystem::path> componentFile(const std::filesystem::path& folder, const std::string& name,
                                                   const std::string& extension) {
    auto fileName = componentFileName(name, extension);
    if (!fileName) return std::nullopt;
    auto path = folder / *fileName;
    // A name that still holds a separator would land elsewhere: "a/b.quad" has the parent
    // folder/a, not folder, and is turned down.
    if (path.parent_path() != folder) return std::nullopt;
    return path;
}

// Lays the curves out as the ink set of the file's header line, each ink in its place, so
// QuadToneRIP reads every channel as the ink it is. Inks that set lacks take the header of the
// first QuadToneRIP ink set that holds them all. Throws QuadCurveProblem when none does.
QuadCurveSet placeUnderHeader(QuadDataFile& quad, const QuadCurveSet& curves) {
    // With no ink names there is nothing to place, so the curves and the header stay as they are.
    if (quad.inkList.empty()) return curves;
    // The file's own header is tried first, so another ink set is used only when this one lacks an
    // ink.
    std::vector<std::string> headers{quad.printerInfo};
    for (const auto& set : knownQuadInkSets()) headers.push_back(set.headerLine);
    // No end condition is needed: each round returns, throws or moves on, and the last header
    // always returns or throws.
    for (std::size_t k = 0;; ++k) {
        try {
            FittedQuadChannels placed = encodedQuadChannels(headers[k], quad.inkList, curves);
            // quad is changed only after a placement has succeeded, so every attempt starts from
            // the original ink list.
            quad.printerInfo = headers[k];
            quad.inkList = std::move(placed.inks);
            return std::move(placed.curves);
        } catch (const QuadCurveProblem& problem) {
            // Only missing inks are a reason to try the next header. Any other problem is rethrown
            // at once, and so is missing inks on the last header.
            if (problem.kind() != QuadCurveProblem::Case::inksNotOnPrinter || k + 1 == headers.size()) throw;
        }
    }
}

void openFolder(const std::filesystem::path& folder) {
    if (auto* workspace = WorkspaceService::current()) workspace->openURL(URL::fileURL(folder).absoluteString());
}

}  // namespace

// The order matters. Pending edits are committed first so that they are capped and saved too, and
// capping comes before the writers so that they see the capped curves. The report waits for a save
// that wrote something; a cancelled or failed one shows no capping alert.
void ComponentCurveEditorViewController::didPressSave() {
    commitComponentEdits();
    capAllComponents();
    if (warnAboutDuplicateNames()) return;
    bool saved = false;
    switch (selectedSaveFormat()) {
    case 0: saved = saveComponentQuads(); break;
    case 1: saved = saveComponentFiles(); break;
    default: saved = saveCombinedProfile(); break;
    }
    if (saved) reportCappedChannels();
}

// Returns true when the save must stop. Names are compared exactly, so "Cyan" and "cyan" count as
// different. Only the first repeated name is reported; a second pair shows up at the next attempt.
bool ComponentCurveEditorViewController::warnAboutDuplicateNames() const {
    if (!profile) return false;
    std::set<std::string> seen;
    for (const auto& component : profile->inkComponents) {
        if (seen.insert(component->name).second) continue;
        showAlert("Two Components Are Named \u201c" + component->name + "\u201d",
                  "Components are saved by name, so only one of the two would be kept when you save the profile. "
                  "Rename one of them (right-click the component menu, then Rename\u2026), then save again.");
        return true;
    }
    return false;
}

// Replaces the curves in the profile itself, so the capping remains even if the user then cancels
// the save.
void ComponentCurveEditorViewController::capAllComponents() {
    if (!profile) return;
    for (size_t i = 0; i < profile->inkComponents.size(); ++i) {
        auto& component = *profile->inkComponents[i];
        // A skipped component keeps the records it already has. Capping done before a cancelled
        // save can therefore still be reported after a later one that succeeds.
        if (!component.curveArray || !needsCapping(*component.curveArray)) continue;
        auto capped = capChannels(*component.curveArray, component.inkList.value_or(std::vector<std::string>{}), false);
        // Records are keyed by the component's position, which is how reportCappedChannels finds
        // the name. An empty result removes the old entry instead of storing an empty one.
        if (capped.records.empty())
            cappedChannels.erase(static_cast<int>(i));
        else
            cappedChannels[static_cast<int>(i)] = std::move(capped.records);
        component.curveArray = std::move(capped.curves);
    }
}

// nullopt means either that no panel service exists or that the user cancelled; callers treat both
// as "not saved".
std::optional<std::filesystem::path> ComponentCurveEditorViewController::chooseSaveFolder() {
    auto* panels = FilePanelService::current();
    if (!panels) return std::nullopt;
    OpenPanelRequest request;
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.canCreateDirectories = true;
    request.prompt = "Choose Save Folder";
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

// anySaved chooses the wording, so call this after the last component has been tried. An empty
// list shows nothing.
void ComponentCurveEditorViewController::reportFailures(const std::vector<std::string>& failures, bool anySaved) const {
    if (failures.empty()) return;
    showAlert(anySaved ? "Some Components Were Not Saved" : "Components Not Saved",
              joined(failures, "\n") + (anySaved ? "\n\nThe other components were saved." : "\n\nNothing was saved."));
}

// Writes one .quad per component and goes on after a failure, collecting the reasons for a single
// alert at the end. The result is true as soon as one file was written, so a partial save still
// leads to the report of capped channels.
bool ComponentCurveEditorViewController::saveComponentQuads() {
    const auto folder = chooseSaveFolder();
    if (!folder || !profile) return false;
    std::vector<std::string> failures;
    bool anySaved = false;
    for (const auto& component : profile->inkComponents) {
        QuadDataFile quad;
        quad.inkList = component->inkList.value_or(std::vector<std::string>{});
        // Only a first choice: placeUnderHeader may replace both this line and the ink list.
        quad.printerInfo = componentQuadHeaderLine(quad.inkList);
        const auto path = componentFile(*folder, component->name, "quad");
        if (!path) {
            failures.push_back(component->name + ": " + kUnusableComponentFileNameText);
            continue;
        }
        try {
            // Must run before quadText, which needs the header and ink list that this call settles
            // in quad.
            const QuadCurveSet curves = placeUnderHeader(quad, component->curveArray.value_or(QuadCurveSet{}));
            writeFileAtomically(*path, quad.quadText(curves).text);
            anySaved = true;
        } catch (const QuadCurveProblem& problem) {
            // This problem carries its own message, so it is handled apart from write errors,
            // which go through failureText.
            failures.push_back(component->name + ": " + problem.message());
        } catch (const std::exception& error) {
            failures.push_back(component->name + ": " + failureText(error));
        }
    }
    reportFailures(failures, anySaved);
    if (anySaved) openFolder(*folder);
    return anySaved;
}

// Same pattern as saveComponentQuads, but with .plmc files. If all components are passed over,
// there is no failure to report and the result is false.
bool ComponentCurveEditorViewController::saveComponentFiles() {
    const auto folder = chooseSaveFolder();
    if (!folder || !profile) return false;
    // Components without curves, Lab values or inks have nothing to save and are passed over;
    // a component that could not be written is named, so no failure passes for a save.
    std::vector<std::string> failures;
    bool anySaved = false;
    for (const auto& component : profile->inkComponents) {
        if (!component->curveArray || !component->labArray || !component->inkList) continue;
        const auto path = componentFile(*folder, component->name, "plmc");
        if (!path) {
            failures.push_back(component->name + ": " + kUnusableComponentFileNameText);
            continue;
        }
        // Encoded before the file is touched, so a component that cannot be written as JSON leaves
        // an existing file as it was.
        const auto text = encode(PLMInkComponent::fromComponent(*component), JsonLayout::pretty);
        if (!text) {
            failures.push_back(component->name + ": " + InkComponentSaveManager::unwritableNumberText);
            continue;
        }
        try {
            writeFileAtomically(*path, *text);
            anySaved = true;
        } catch (const std::exception& error) {
            failures.push_back(component->name + ": " + failureText(error));
        }
    }
    reportFailures(failures, anySaved);
    openFolder(*folder);
    return anySaved;
}

// Writes the .plm and, beside it, an encoded .quad. Both texts are complete before the first
// write, so a profile that cannot be encoded or placed leaves neither file behind. After that the
// .plm decides the result: if it fails, the .quad is not attempted, and if only the .quad fails,
// the save still counts.
bool ComponentCurveEditorViewController::saveCombinedProfile() {
    auto* panels = FilePanelService::current();
    if (!panels || !profile) return false;
    SavePanelRequest request;
    request.canCreateDirectories = true;
    request.allowedExtensions = {"plm"};
    request.nameFieldStringValue = profile->profileName.value_or("CustomCurve");
    const auto chosen = panels->runSavePanel(request);
    if (!chosen) return false;

    const auto text = encode(PLMInkProfileStruct::fromProfile(*profile), JsonLayout::pretty);
    if (!text) {
        showAlert("Save Failed", "Could not encode the PLM profile.");
        return false;
    }
    // Works on encodableProfile's result, while the .plm text above is taken from the profile
    // itself.
    const auto encoder =
        PLMtoQuadEncoder::make(encodableProfile(*profile), selectedSteps(), profile->profileName.value_or("Palomir"));
    if (!encoder || !encoder->encodedQuad) {
        showAlert("Save Failed", "Could not build the encoded quad from this profile. Nothing was saved.");
        return false;
    }
    QuadDataFile quad;
    // The encoder's own header: the fitted QuadToneRIP line, then its comment block.
    quad.printerInfo = joined(encoder->headerInfo, "\n");
    std::filesystem::path quadPath = *chosen;
    // The same folder and base name as the chosen file: "Warm.plm" gives "Warm.quad".
    quadPath.replace_extension("quad");
    std::string quadText;
    try {
        // The channel blocks the header names, each ink in its place, as QuadToneRIP reads them.
        const auto markers = encodedQuadMarkers(
            quad.printerInfo, profile->inkComponents.empty() ? std::nullopt : profile->inkComponents.front()->inkList,
            *encoder->encodedQuad);
        // Without markers there are no inks to place, so the encoder's curves go out in their own
        // order with an empty ink list.
        FittedQuadChannels placed = markers.empty()
                                        ? FittedQuadChannels{{}, *encoder->encodedQuad}
                                        : encodedQuadChannels(quad.printerInfo, markers, *encoder->encodedQuad);
        quad.inkList = std::move(placed.inks);
        quadText = quad.quadText(placed.curves).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        // Nothing has been written at this point, so the save can simply end here.
        return false;
    }
    try {
        writeFileAtomically(*chosen, *text);
    } catch (const std::exception& error) {
        showAlert("Save Failed", error.what());
        return false;
    }
    try {
        writeFileAtomically(quadPath, quadText);
    } catch (const std::exception& error) {
        // Only an alert, with no return: the .plm is already on disk, so it is still revealed and
        // the save reported as done.
        showAlert("Encoded Quad Not Saved", "The .plm was saved, but " + quadPath.filename().string() +
                                                " could not be written: " + failureText(error));
    }
    if (auto* workspace = WorkspaceService::current()) workspace->revealInFileManager({*chosen});
    return true;
}

void ComponentCurveEditorViewController::reportCappedChannels() {
    std::vector<std::string> names;
    // All names are gathered, in profile order, because the records refer to components by
    // position.
    if (profile)
        for (const auto& component : profile->inkComponents) names.push_back(component->name);
    const auto [lines, boosted] = cappedChannelLines(cappedChannels, names);
    // Cleared once the lines are built, so the next save does not report the same capping again.
    cappedChannels.clear();
    if (lines.empty()) return;
    // Logged before the alert, so the entry does not depend on an alert service being there.
    plmLog(PLMLogLevel::default_, PLMLogCategory::export_,
           "Component Editor: saved with channels capped at 100%: " + joined(lines, " "));
    // The hint about Black Boost is added only when cappedChannelLines sets the boosted flag.
    showAlert("Some Steps Were Saved at 100%",
              joined(lines, "\n") + (boosted ? "\n\nFor more headroom, lower Black Boost and save again." : ""));
}

}  // namespace palomir
