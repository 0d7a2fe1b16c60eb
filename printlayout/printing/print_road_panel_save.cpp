// Saving the sheet as a 16- or 8-bit TIFF or an 8-bit PNG, rendered as for a print.

// The renderer brings libvips, whose GLib headers come before Qt's.
#include "platform/graphics/bitmap_files.h"
#include "sheet/sheet_renderer.h"
#include "views/sheet/sheet_view.h"

#include <QPointer>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/printing/sheet_file_writing.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "sheet/print_job_capture.h"

namespace palomir {

namespace {

// The format travels beside the path because the extension cannot tell it: "tif" stands for both
// the 16-bit and the 8-bit choice.
struct SaveDestination {
    std::filesystem::path path;
    SheetFileFormat format = SheetFileFormat::tiff16;
};

// Gives none both when there is no panel service and when the user cancels, so the caller stops
// without a message in either case.
std::optional<SaveDestination> askSaveDestination(const std::string& defaultName, bool use16Bit) {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return std::nullopt;
    SavePanelRequest request;
    request.nameFieldStringValue = defaultName;
    request.allowedExtensions = {"tiff", "tif"};
    request.choice =
        SavePanelChoice{"Format:",
                        {{"16-bit TIFF", {"tif", "tiff"}}, {"8-bit TIFF", {"tif", "tiff"}}, {"PNG (8-bit)", {"png"}}},
                        use16Bit ? 0 : 1};
    const auto answer = panels->runSavePanelWithChoice(request);
    if (!answer) return std::nullopt;
    // Must keep the order of the choices offered above, since the panel's answer is used as an
    // index into this array.
    const SheetFileFormat formats[] = {SheetFileFormat::tiff16, SheetFileFormat::tiff8, SheetFileFormat::png8};
    // An index outside 0 to 2 falls back to the preselected format: an answer of 3 on an 8-bit
    // sheet becomes 1, the 8-bit TIFF.
    const int choice = answer->choice >= 0 && answer->choice < 3 ? answer->choice : request.choice->initial;
    return SaveDestination{answer->path, formats[choice]};
}

}  // namespace

// Asks for the destination before rendering, so a cancelled panel costs no render.
void PrintRoadPanel::saveSheet() {
    const SheetDocument& document = window_.sheetView().document();
    if (document.images.empty()) {
        window_.showAlert("Nothing to save", "Add at least one image to the sheet first.");
        return;
    }
    const auto destination = askSaveDestination("PLM sheet", document.layout.use16BitOutput);
    if (!destination) return;
    // Built here from the window's ticket, so the render step works from copies and does not reach
    // back into the window.
    const std::optional<std::string> label = PrintJobCapture::printConditionsLabel(document, window_.printInfo());
    QPointer<PrintRoadPanel> self(this);
    startRender<bool>(
        "Rendering sheet\u2026",
        [destination = *destination, label](SheetRenderer& renderer, const SheetDocument& sheet,
                                            RenderProgress progress) {
            return writeSheetFile(renderer, sheet, progress, destination.path, destination.format, label);
        },
        [self](bool written) {
            // A successful save says nothing, and a failure is shown only while the panel still
            // exists.
            if (!written && self) self->window_.showAlert("Save failed", "Could not write the sheet to that location.");
        });
}

}  // namespace palomir
