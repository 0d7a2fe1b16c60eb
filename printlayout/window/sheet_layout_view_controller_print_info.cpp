// The window kept in line with its print ticket: the sheet's paper, the paper controls, the
// paper memory, and the colour model and colour matching the sheet's path asks of the ticket.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QComboBox>

#include "platform/ui/qt_text.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/color/color_controls_rules.h"
#include "printlayout/color/color_path_panel.h"
#include "printlayout/ticket/paper_memory.h"
#include "printlayout/ticket/paper_panel.h"
#include "printlayout/window/printer_popup.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"

namespace palomir {

// Brings sheet, controls and ticket into line after the ticket has changed. Before the view is
// loaded it does nothing, not even remember the paper. The document comes first, because the
// frame, fields and labels refreshed afterwards are drawn from it.
void SheetLayoutViewController::applyPrintInfoToControls() {
    if (!viewLoaded_) return;
    const PrintTicket ticket = printInfo_;
    sheetView_->modifyDocument([&ticket](SheetDocument& d) {
        d.layout.paperSize = SizeD{ticket.paperSize.width, ticket.paperSize.height};
        d.layout.imageableBounds = RectD{ticket.imageableBounds.x, ticket.imageableBounds.y,
                                         ticket.imageableBounds.width, ticket.imageableBounds.height};
        d.layout.orientation = ticket.orientation == PrintTicket::Orientation::landscape ? PaperOrientation::landscape
                                                                                         : PaperOrientation::portrait;
    });
    sheetView_->updateFrameForZoom();
    sheetView_->setNeedsDisplay();
    paper_->refreshPaperControls();
    refreshSelectionFields();
    refreshStatusLine();
    // Runs on each pass, so a caller wanting the paper remembered earlier must read it before
    // calling here, as printerChanged does.
    PaperMemory::remember(printInfo_);

    const std::string printer = printInfo_.printerName.value_or("");
    MediaPresetCapture::normalizeColorModel(printInfo_, printer);
    const SheetLayout& layout = sheetView_->document().layout;
    const TicketColorFlags flags =
        colorFlagsFromTicket(MediaPresetCapture::colorModes(printer), printInfo_, domain() != nullptr,
                             {layout.advancedBlackAndWhite, layout.ripCalibration});
    // The flags are compared first so that a sheet already agreeing with its ticket isn't modified
    // a second time.
    if (flags != TicketColorFlags{layout.advancedBlackAndWhite, layout.ripCalibration}) {
        sheetView_->modifyDocument([&flags](SheetDocument& d) {
            d.layout.advancedBlackAndWhite = flags.advancedBlackAndWhite;
            d.layout.ripCalibration = flags.ripCalibration;
        });
    }
    // Read from the document again, as the block above may just have changed it.
    const PixelColorMode path = sheetView_->document().layout.pixelColorMode;
    const bool raw = path == PixelColorMode::unmanagedDeviceRGB;
    // Raw device RGB counts with app-managed colour for matching, but it switches the advanced
    // black-and-white argument off even when the sheet's flag is on.
    MediaPresetCapture::applyColorMatching(printInfo_, path == PixelColorMode::appManagedRGB || raw,
                                           sheetView_->document().layout.advancedBlackAndWhite && !raw);
    updateColorControlsEnabling();
    refreshPrintConditionsLabel();
}

void SheetLayoutViewController::updateColorControlsEnabling() {
    // The ticket can be applied while there is no colour panel yet, hence the test.
    if (colorPath_) colorPath_->updateColorControlsEnabling();
}

void SheetLayoutViewController::rebuildColorModeMenu() { colorPath_->rebuildColorModeMenu(); }

void SheetLayoutViewController::refreshPrintConditionsLabel() {
    // The label is made from both document and ticket, so applyPrintInfoToControls calls this
    // last, when both have settled.
    sheetView_->setPrintConditionsLabel(PrintJobCapture::printConditionsLabel(sheetView_->document(), printInfo_));
}

}  // namespace palomir
