// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "printlayout/ticket/paper_panel.h"

#include <QComboBox>
#include <QPointer>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/alert_service.h"
#include "platform/printing/cups_printers.h"
#include "platform/ui/print_panel.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/color/color_controls_rules.h"
#include "printlayout/ticket/paper_memory.h"
#include "printlayout/ticket/ticket_printer.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/printer_menu_model.h"
#include "printlayout/window/printer_popup.h"
#include "rip/printer_directory.h"
#include "rip/printer_status_cache.h"

namespace palomir {

namespace {

// One of the words anywhere in the type is enough, in any case: "ipp everywhere" inside a longer
// name counts, "Generic PCL" does not, and neither does an empty type.
bool namesGenericDriver(const std::string& type) {
    const QString text = toQString(type);
    for (const char* word : {"AirPrint", "IPP Everywhere", "driverless"})
        if (text.contains(QString::fromLatin1(word), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

PaperPanel::PaperPanel(PrintLayoutPanelHost& window, QWidget* parent) : window_(window) {
    printerPopUp_ = new PrinterPopUp(parent);
    paperSizePopUp_ = new QComboBox(parent);
    orientationControl_ = new SegmentedControl({"Portrait", "Landscape"}, parent);
    // QComboBox emits activated only for a choice by the user, so setting the index from code does
    // not lead back into these handlers.
    connect(printerPopUp_, &QComboBox::activated, this, [this] { printerChanged(); });
    connect(printerPopUp_, &PrinterPopUp::rebuildRequested, this, [this] { rebuildPrinterMenu(); });
    connect(printerPopUp_, &PrinterPopUp::listAboutToShow, this, [this] { rebuildPrinterMenu(); });
    connect(paperSizePopUp_, &QComboBox::activated, this, [this](int index) { paperSizeChanged(index); });
    connect(orientationControl_, &SegmentedControl::selectionChanged, this,
            [this](int segment) { orientationChanged(segment); });
}

// Fills the menu at once from the printers known now, then asks for fresh status, whose answer may
// lead to another rebuild.
void PaperPanel::rebuildPrinterMenu() {
    const bool ripOnly = VarnelFeatureSet::current().quadPrintersOnly;
    const std::string current = window_.printInfo().printerName.value_or("");
    const std::vector<PrinterEntry> entries = PrinterDirectory::shared().printers(ripOnly);
    // The print system is asked only when the list is empty, to tell having no printers from
    // getting no answer.
    const bool answers = !entries.empty() || CupsPrinters::current()->printSystemAnswers();
    printerPopUp_->setMenuItems(printerMenuModel(entries, current, ripOnly, answers), current);
    // The refresh may finish after the panel is gone. The QPointer is null by then, where a
    // captured this would dangle.
    QPointer<PaperPanel> self(this);
    PrinterStatusCache::shared()->refresh([self] {
        if (!self || !self->window_.isViewLoaded()) return;
        // While the list is shown the popup only notes the request and asks again on closing.
        if (self->printerPopUp_->takeRebuildRequest()) self->rebuildPrinterMenu();
    });
}

// The order matters: the queue goes into the ticket first, then its last paper is offered, and
// only then are the controls updated, so they show whichever paper was chosen.
void PaperPanel::printerChanged() {
    if (!printerPopUp_) return;
    const std::string queue = printerPopUp_->selectedQueue();
    // Without a queue there is nothing to select, and the ticket keeps its printer.
    if (queue.empty()) return;
    if (!selectTicketPrinter(window_.printInfo(), queue)) {
        // The menu was older than the queue: show what is there now, the ticket unchanged.
        rebuildPrinterMenu();
        return;
    }
    offerLastPaperForPrinter(queue);
    window_.applyPrintInfoToControls();
    window_.rebuildColorModeMenu();
    warnAboutGenericAirPrintDriver();
}

// Asks only when the queue has a remembered paper that differs from the ticket's. With US Letter
// remembered and A4 in the ticket, the buttons read "Use US Letter" and "Keep A4".
void PaperPanel::offerLastPaperForPrinter(const std::string& queue) {
    const auto entry = PaperMemory::entry(queue);
    if (!entry || entry->matches(window_.printInfo())) return;
    const std::string current = window_.printInfo().paperName ? *window_.printInfo().paperName
                                                              : paperSizeText(window_.printInfo().paperSize.width,
                                                                              window_.printInfo().paperSize.height);
    const std::string remembered = entry->displayText();
    AlertService* alerts = AlertService::current();
    // With no way to ask, the current paper stays.
    if (!alerts) return;
    const int answer =
        alerts->runModal(Alert{AlertStyle::informational,
                               "Use the last paper for this printer?",
                               "The last sheet printed on \u201c" + CupsPrinters::current()->displayName(queue) +
                                   "\u201d was " + remembered + ". The current sheet is " + current + ".",
                               {"Use " + remembered, "Keep " + current}});
    // The answer is the button's index, and 0 is the first, "Use". The printer is not selected
    // again because printerChanged has already done it.
    if (answer == 0) PaperMemory::apply(*entry, window_.printInfo(), false);
}

// Only informs: neither the ticket nor the printer is changed. It applies only while the pixel
// path color feature is on.
void PaperPanel::warnAboutGenericAirPrintDriver() {
    if (!VarnelFeatureSet::current().pixelPathColor) return;
    const std::string type = window_.printInfo().printerType.value_or("");
    if (!namesGenericDriver(type)) return;
    window_.showAlert(
        "This queue uses the generic driverless (IPP Everywhere) driver",
        "\u201c" + CupsPrinters::current()->displayName(window_.printInfo().printerName.value_or("")) + "\u201d (" +
            type +
            ") exposes almost no media or quality controls and can double-profile color-managed output.\n\n"
            "For accurate prints, install the manufacturer's driver from their website, then add the printer "
            "again choosing the manufacturer software instead of the driverless (IPP Everywhere) driver.");
}

void PaperPanel::paperSizeChanged(int index) {
    // The last item is "Page Setup…": refreshPaperControls fills in the title at 0, a separator at
    // 1 and this at 2, so with a count of 3 it is index 2. Choosing the title only restores the
    // display.
    if (paperSizePopUp_ && index == paperSizePopUp_->count() - 1) {
        runPageLayout();
    } else {
        refreshPaperControls();
    }
}

void PaperPanel::runPageLayout() {
    PrintPanelService* panels = PrintPanelService::current();
    // The dialog edits a copy, so cancelling leaves the ticket as it was.
    PrintTicket edited = window_.printInfo();
    if (panels && panels->runPageSetup(edited, window_.hostView().window())) {
        window_.printInfo() = std::move(edited);
        window_.applyPrintInfoToControls();
    } else {
        // After a cancel the popup still shows "Page Setup…" as its current item, and this puts
        // the paper's title back.
        refreshPaperControls();
    }
}

void PaperPanel::orientationChanged(int segment) {
    // The old printable area must be copied before the ticket is turned and the controls are
    // updated, because the images are placed by their distance from its edges. Without a loaded
    // view there is no sheet to read or correct.
    const std::optional<RectD> before =
        window_.isViewLoaded() ? std::optional<RectD>(window_.sheetView().document().layout.imageableBounds)
                               : std::nullopt;
    window_.printInfo().setOrientation(segment == 1 ? PrintTicket::Orientation::landscape
                                                    : PrintTicket::Orientation::portrait);
    window_.applyPrintInfoToControls();
    if (before) keepImagesOnTurnedPaper(*before);
}

// Takes the printable area from before the turn and expects the sheet's layout to hold the new one
// already. Coordinates run upwards from the lower-left corner, so a frame's top is y plus height.
void PaperPanel::keepImagesOnTurnedPaper(const RectD& before) {
    // Frames are kept from the paper's lower-left corner, so turning the paper would leave the
    // images of its upper part above the new, lower top edge.
    SheetView& sheet = window_.sheetView();
    const SheetLayout& layout = sheet.document().layout;
    const RectD area = layout.imageableBounds;
    const SizeD paper = layout.paperSize;
    // The frames are changed in a copy and handed to the sheet in a single call, and only if at
    // least one moved.
    std::vector<PlacedImage> images = sheet.document().images;
    int moved = 0;
    for (PlacedImage& image : images) {
        RectD f = image.frame;
        // The test is against the paper, not the printable area, so an image that merely reaches
        // into the margin stays where it is.
        if (f.x >= 0 && f.y >= 0 && f.x + f.width <= paper.width && f.y + f.height <= paper.height) continue;
        // Its distance from the printable area's top and left stays; one larger than the area
        // is fitted into it.
        const double fromTop = std::max(0.0, before.y + before.height - (f.y + f.height));
        // A frame that began left of the old area counts as starting at its edge, as one above its
        // top does in the line before.
        const double fromLeft = std::max(0.0, f.x - before.x);
        // One factor for both sides keeps the proportions, and the limit of 1 prevents enlarging.
        // A 500 by 700 frame in a 792 by 612 area gets 612 / 700, about 0.874, and ends up about
        // 437 by 612.
        const double scale = std::min({1.0, area.width / f.width, area.height / f.height});
        // The size is settled before the position, since both upper limits below depend on it and
        // std::clamp needs them not to fall under the lower ones.
        f.width *= scale;
        f.height *= scale;
        f.x = std::clamp(area.x + fromLeft, area.x, area.x + area.width - f.width);
        // Turning a 612 by 792 sheet without margins, a frame at y 600 with height 150 has its top
        // at 750, which is 42 from the old top. Its new y is 612 - 42 - 150 = 420, again 42 below
        // the top edge.
        f.y = std::clamp(area.y + area.height - fromTop - f.height, area.y, area.y + area.height - f.height);
        image.frame = f;
        ++moved;
    }
    if (moved == 0) return;
    sheet.replaceImages(std::move(images), moved == 1 ? "Move Image" : "Move Images");
    sheet.setNeedsDisplay();
    window_.appendStatusNote(moved == 1 ? "1 image moved onto the turned paper"
                                        : std::to_string(moved) + " images moved onto the turned paper");
}

// Brings the three controls in line with the ticket without changing it.
void PaperPanel::refreshPaperControls() {
    if (paperSizePopUp_) {
        // Clearing and refilling changes the current index several times; the blocker keeps those
        // signals from being taken for a choice.
        const QSignalBlocker blocker(paperSizePopUp_);
        paperSizePopUp_->clear();
        paperSizePopUp_->addItem(toQString(paperPopupTitle(window_.printInfo())));
        paperSizePopUp_->insertSeparator(1);
        paperSizePopUp_->addItem(tr("Page Setup\u2026"));
        paperSizePopUp_->setCurrentIndex(0);
    }
    if (orientationControl_)
        orientationControl_->setSelectedSegment(
            window_.printInfo().orientation == PrintTicket::Orientation::landscape ? 1 : 0);
    if (printerPopUp_) {
        // The printer menu's items carry their queue; a plain list is searched by title.
        const QString printer = toQString(window_.printInfo().printerName.value_or(""));
        int index = printerPopUp_->findData(printer, PrinterPopUp::queueRole);
        if (index < 0) index = printerPopUp_->findText(printer);
        // When the ticket's printer is not in the list by queue or title, the popup keeps its
        // current item.
        if (index >= 0) {
            const QSignalBlocker blocker(printerPopUp_);
            printerPopUp_->setCurrentIndex(index);
        }
    }
}

}  // namespace palomir
