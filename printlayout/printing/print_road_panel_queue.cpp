// Adding the sheet to the batch print queue, and the queue's print settings.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QPointer>

#include "diagnostics/varnel_feature_set.h"
#include "platform/ui/print_panel.h"
#include "platform/ui/window_opener.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printqueue/print_queue_refreshing.h"
#include "store/media_preset_capture.h"
#include "store/print_job_store.h"
#include "store/varnel_database.h"
#include "store/varnel_store.h"
#include "views/sheet/print_guidance_accessory_controller.h"

namespace palomir {

void PrintRoadPanel::addToQueue() {
    if (!VarnelFeatureSet::current().batchQueue) return;
    if (window_.sheetView().document().images.empty()) {
        window_.showAlert("Nothing to queue", "Add at least one image to the sheet first.");
        return;
    }
    if (!runQueueSettingsPanel("Add to Queue")) return;
    // Recorded as a draft: only the enqueue below makes it "queued", with its place in the
    // queue, so no worker can claim a job that has no order yet.
    QPointer<PrintRoadPanel> self(this);
    recordJob(window_.sheetView().document(), window_.printInfo(), "draft", [self](std::optional<std::int64_t> id) {
        if (self) self->enqueueRecordedJob(id);
    });
}

void PrintRoadPanel::configurePrintSettings() { (void)runQueueSettingsPanel("Apply Settings"); }

bool PrintRoadPanel::runQueueSettingsPanel(const std::string& title) {
    const SheetLayout& layout = window_.sheetView().document().layout;
    const PixelColorMode mode = layout.pixelColorMode;
    const bool unmanaged = mode == PixelColorMode::unmanagedDeviceRGB;
    const bool advanced = !unmanaged && layout.advancedBlackAndWhite;
    const std::string printer = window_.printInfo().printerName.value_or("");
    MediaPresetCapture::applyColorMatching(window_.printInfo(), mode == PixelColorMode::appManagedRGB || unmanaged,
                                           advanced);
    MediaPresetCapture::applyAdvancedBlackAndWhite(advanced, window_.printInfo(), printer);
    MediaPresetCapture::applyCalibrationMode(unmanaged && layout.ripCalibration, window_.printInfo(), printer);
    MediaPresetCapture::applySixteenBit(!unmanaged && layout.use16BitOutput, window_.printInfo(), printer);
    PrintPanelService* panels = PrintPanelService::current();
    if (!panels) return false;
    std::unique_ptr<PrintGuidanceAccessoryController> accessory = makePrintGuidanceAccessory(mode);
    std::vector<PrintPanelAccessory*> accessories;
    if (accessory) accessories.push_back(accessory.get());
    if (!panels->runSettingsPanel(window_.printInfo(), PrintPanelOptions{true, true, false}, accessories, title,
                                  window_.hostView().window()))
        return false;
    window_.applyPrintInfoToControls();
    return true;
}

void PrintRoadPanel::enqueueRecordedJob(std::optional<std::int64_t> jobID) {
    std::shared_ptr<VarnelDatabase> database = VarnelStore::shared().database();
    if (!jobID || !database) {
        window_.showAlert("Could not queue the job", "The shared store is unavailable.");
        return;
    }
    try {
        PrintJobStore(database).enqueue(*jobID, false);
    } catch (const std::exception& error) {
        // The job stays a draft: it shows in the history as saved and never prints.
        window_.showAlert("Could not queue the job", error.what());
        return;
    }
    if (auto* queue = showScreen<PrintQueueRefreshing>(printQueueScreen)) queue->reload();
}

}  // namespace palomir
