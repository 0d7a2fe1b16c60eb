/*
 * Encodes a component first, then opens a save panel whose completion writes the finished text.
 * Failures to encode or to write end in the same kind of warning alert; a cancelled panel does
 * nothing.
 */
#include "profiles/documents/ink_component_save_manager.h"

#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "profiles/documents/profile_files.h"

namespace palomir {

namespace {

void showWarning(const std::string& informativeText) {
    // With no alert service installed the warning is dropped.
    if (auto* alerts = AlertService::current())
        alerts->runModal({AlertStyle::warning, "Could not save file", informativeText, {}});
}

}  // namespace

void InkComponentSaveManager::saveComponent() {
    PLM_InkComponent component(quadData.fileName);
    component.inkList = quadData.inkList;
    component.curveArray = quadData.outputQuadCurveArray;
    component.labArray = lab;
    auto text = encode(PLMInkComponent::fromComponent(component), JsonLayout::compact);
    if (!text) {
        // Saving used to stop here without a word; say why nothing can be saved.
        showWarning(unwritableNumberText);
        return;
    }
    auto* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.canCreateDirectories = true;
    request.allowedExtensions = {"plmc"};
    // The lambda owns the text and does not capture this, so it can run after the manager is gone.
    // It catches exceptions itself because saveComponent() may have returned by then.
    panels->beginSavePanel(request, [text = std::move(*text)](std::optional<std::filesystem::path> url) {
        if (!url) return;
        try {
            writeFileAtomically(*url, text);
        } catch (const std::exception& error) {
            showWarning(error.what());
        }
    });
}

}  // namespace palomir
