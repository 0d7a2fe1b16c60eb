// The window's printer, paper and orientation: the printer popup kept current by the
// status refresh, the last paper offered for a newly chosen printer, the page-setup dialog.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QComboBox>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/alert_service.h"
#include "platform/printing/cups_printers.h"
#include "platform/ui/print_panel.h"
#include "platform/ui/qt_text.h"
#include "printlayout/color/color_path_panel.h"
#include "printlayout/ticket/paper_memory.h"
#include "printlayout/ticket/ticket_printer.h"
#include "printlayout/window/printer_menu_model.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "rip/printer_directory.h"
#include "rip/printer_status_cache.h"

namespace palomir {

namespace {

// Looks for the words anywhere in the driver's type, whatever their case: "Office Printer,
// DRIVERLESS, 2.0" matches. An empty type matches nothing.
bool namesGenericDriver(const std::string& type) {
    const QString text = toQString(type);
    for (const char* word : {"AirPrint", "IPP Everywhere", "driverless"})
        if (text.contains(QString::fromLatin1(word), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

// Fills the popup at once from the printers already known, then starts a status refresh that may
// lead to another round.
void SheetLayoutViewController::rebuildPrinterMenu() {
    if (!printerPopUp_) return;
    const bool ripOnly = VarnelFeatureSet::current().quadPrintersOnly;
    const std::string current = printInfo_.printerName.value_or("");
    const std::vector<PrinterEntry> entries = PrinterDirectory::shared().printers(ripOnly);
    // The print system is asked only when the list is empty, to tell a system without printers
    // from one that doesn't answer.
    const bool answers = !entries.empty() || CupsPrinters::current()->printSystemAnswers();
    printerPopUp_->setMenuItems(printerMenuModel(entries, current, ripOnly, answers), current);
    // The refresh may finish after the window has closed; the QPointer is null by then, where a
    // captured this would dangle.
    QPointer<SheetLayoutViewController> self(this);
    PrinterStatusCache::shared()->refresh([self] {
        if (!self || !self->viewLoaded_ || !self->printerPopUp_) return;
        // While the list is shown the popup only notes the request and asks again on closing.
        if (self->printerPopUp_->takeRebuildRequest()) self->rebuildPrinterMenu();
    });
}

// Moves the ticket to the chosen queue, then lets the rest of the window follow. The order of the
// calls matters.
void SheetLayoutViewController::printerChanged() {
    if (!printerPopUp_) return;
    const std::string queue = printerPopUp_->selectedQueue();
    if (queue.empty()) return;
    if (!selectTicketPrinter(printInfo_, queue)) {
        // The menu was older than the queue: show what is there now, the ticket unchanged.
        rebuildPrinterMenu();
        return;
    }
    // Must come before applyPrintInfoToControls, which stores the ticket's current paper in
    // PaperMemory and could so replace the very entry offered here.
    offerLastPaperForPrinter(queue);
    applyPrintInfoToControls();
    // Follows the ticket's update, so that the menu is built for the new printer and its
    // normalized colour model.
    colorPath_->rebuildColorModeMenu();
    warnAboutGenericAirPrintDriver();
}

// Asks only if a paper is remembered for the queue and differs from the ticket's. It changes the
// ticket alone; the caller brings the sheet and controls into line afterwards.
void SheetLayoutViewController::offerLastPaperForPrinter(const std::string& queue) {
    const auto entry = PaperMemory::entry(queue);
    if (!entry || entry->matches(printInfo_)) return;
    const std::string current = printInfo_.paperName
                                    ? *printInfo_.paperName
                                    : paperSizeText(printInfo_.paperSize.width, printInfo_.paperSize.height);
    const std::string remembered = entry->displayText();
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    const int answer =
        alerts->runModal(Alert{AlertStyle::informational,
                               "Use the last paper for this printer?",
                               "The last sheet printed on \u201c" + CupsPrinters::current()->displayName(queue) +
                                   "\u201d was " + remembered + ". The current sheet is " + current + ".",
                               {"Use " + remembered, "Keep " + current}});
    // 0 is the first button, "Use …"; any other answer keeps the ticket's paper.
    if (answer == 0) PaperMemory::apply(*entry, printInfo_, false);
}

void SheetLayoutViewController::warnAboutGenericAirPrintDriver() {
    if (!VarnelFeatureSet::current().pixelPathColor) return;
    const std::string type = printInfo_.printerType.value_or("");
    if (!namesGenericDriver(type)) return;
    showAlert("This queue uses the generic driverless (IPP Everywhere) driver",
              "\u201c" + CupsPrinters::current()->displayName(printInfo_.printerName.value_or("")) + "\u201d (" + type +
                  ") exposes almost no media or quality controls and can double-profile color-managed output.\n\n"
                  "For accurate prints, install the manufacturer's driver from their website, then add the printer "
                  "again choosing the manufacturer software instead of the driverless (IPP Everywhere) driver.");
}

void SheetLayoutViewController::paperSizeChanged(int index) {
    // The popup's last entry opens the page setup: with 6 entries that is index 5. Entries must
    // therefore be added before it, not after.
    if (paperSizePopUp_ && index == paperSizePopUp_->count() - 1) {
        runPageLayout();
    } else {
        refreshPaperControls();
    }
}

void SheetLayoutViewController::runPageLayout() {
    PrintPanelService* panels = PrintPanelService::current();
    // The dialog edits a copy, so cancelling it, or having no panel service, leaves the ticket
    // untouched.
    PrintTicket edited = printInfo_;
    if (panels && panels->runPageSetup(edited, window())) {
        printInfo_ = std::move(edited);
        applyPrintInfoToControls();
    } else {
        // The popup may still stand on the entry that opened the dialog, so the controls are set
        // from the unchanged ticket.
        refreshPaperControls();
    }
}

void SheetLayoutViewController::orientationChanged(int segment) {
    // Taken before the ticket is applied, because that overwrites the sheet's printable area and
    // the images' old margins could no longer be measured.
    const std::optional<RectD> before =
        viewLoaded_ ? std::optional<RectD>(sheetView_->document().layout.imageableBounds) : std::nullopt;
    printInfo_.setOrientation(segment == 1 ? PrintTicket::Orientation::landscape : PrintTicket::Orientation::portrait);
    applyPrintInfoToControls();
    if (before) keepImagesOnTurnedPaper(*before);
}

// Expects the layout to be turned already, with the former printable area in before. On paper of
// 612 × 792 with margins of 18, a 144 × 144 image at (90, 600) has its top at 744, above the
// turned paper's 612. It was 30 below the old area's top and 72 from its left, so it goes to x =
// 18 + 72 = 90 and y = 18 + 576 - 30 - 144 = 420.
void SheetLayoutViewController::keepImagesOnTurnedPaper(const RectD& before) {
    // Frames are kept from the paper's lower-left corner, so turning the paper would leave the
    // images of its upper part above the new, lower top edge.
    const SheetLayout& layout = sheetView_->document().layout;
    const RectD area = layout.imageableBounds;
    const SizeD paper = layout.paperSize;
    std::vector<PlacedImage> images = sheetView_->document().images;
    int moved = 0;
    for (PlacedImage& image : images) {
        RectD f = image.frame;
        // Measured against the paper, not the printable area: an image reaching into the margin
        // but still on the sheet stays where it is.
        if (f.x >= 0 && f.y >= 0 && f.x + f.width <= paper.width && f.y + f.height <= paper.height) continue;
        // Its distance from the printable area's top and left stays; one larger than the area
        // is fitted into it.
        const double fromTop = std::max(0.0, before.y + before.height - (f.y + f.height));
        const double fromLeft = std::max(0.0, f.x - before.x);
        // Never enlarges. In an area of 756 × 576 a 500 × 700 image gets min(1, 1.51, 0.82) and
        // becomes about 411 × 576. Scaling comes before the clamps, as a frame larger than the
        // area would put std::clamp's upper bound below its lower one.
        const double scale = std::min({1.0, area.width / f.width, area.height / f.height});
        f.width *= scale;
        f.height *= scale;
        f.x = std::clamp(area.x + fromLeft, area.x, area.x + area.width - f.width);
        f.y = std::clamp(area.y + area.height - fromTop - f.height, area.y, area.y + area.height - f.height);
        image.frame = f;
        ++moved;
    }
    if (moved == 0) return;
    // The images are changed in a copy and replaced together, so moving several is one named edit,
    // and none is made when all of them still fit.
    sheetView_->replaceImages(std::move(images), moved == 1 ? "Move Image" : "Move Images");
    sheetView_->setNeedsDisplay();
    appendStatusNote(moved == 1 ? "1 image moved onto the turned paper"
                                : std::to_string(moved) + " images moved onto the turned paper");
}

}  // namespace palomir
