/*
 * Builds the print panel for two captures that differ only in the selected tab. Both go through
 * panelOnTab(), which takes the CUPS connection, the sheet view and the accessory from one shared
 * fixture made on first use. The fixture also installs the current PPD source and printer list, so
 * it must be in place before a PrintPanel is constructed. A missing private cupsd or queue ends in
 * an exception.
 */
#include "app/shell/screenshots/print_panel_screenshots.h"

#include <QComboBox>
#include <QTabWidget>
#include <cmath>
#include <stdexcept>

#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/testing/private_cupsd.h"
#include "platform/ui/print_panel.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_print_view.h"
#include "views/sheet/print_guidance_accessory_controller.h"

namespace palomir {

namespace {

// A Letter negative at 72 ppi, 16-bit: a soft portrait-like falloff inside a white border.
std::shared_ptr<const SheetBitmap> letterNegative() {
    // The 0xff fill leaves the 72-pixel border white, one inch at 72 ppi; the loops write only
    // inside it.
    auto sheet = std::make_shared<SheetBitmap>();
    sheet->width = 612;
    sheet->height = 792;
    sheet->bitsPerComponent = 16;
    sheet->bytesPerRow = 612 * 2;
    sheet->data.assign(sheet->bytesPerRow * 792, 0xff);
    for (int y = 72; y < 720; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(sheet->row(y));
        for (int x = 72; x < 540; ++x) {
            const double dx = (x - 306) / 234.0, dy = (y - 360) / 300.0;
            // At x 306, y 360 the light is 0.8 + 0.1 * 288 / 648 = 0.844, so the stored sample is
            // 0.156 * 65535, about 10194.
            const double light = std::exp(-(dx * dx + dy * dy) * 1.6) * 0.8 + 0.1 * (y - 72) / 648.0;
            row[x] = static_cast<std::uint16_t>(std::clamp(1.0 - light, 0.0, 1.0) * 65535);
        }
    }
    return sheet;
}

struct PanelFixture {
    std::unique_ptr<testing::PrivateCupsd> cupsd;
    std::shared_ptr<SheetPrintView> view;
    PrintGuidanceAccessoryController accessory;
};

PanelFixture& fixture() {
    // Deliberately never deleted: each panel gets raw pointers to the accessory and view. If the
    // lambda throws, the next call runs it again.
    static PanelFixture* const f = [] {
        auto* made = new PanelFixture;
        std::string why;
        made->cupsd = testing::PrivateCupsd::attach(&why);
        if (!made->cupsd) throw std::runtime_error("no private cupsd: " + why);
        PpdSource::setCurrent(std::make_shared<CupsPpdSource>());
        CupsPrinters::setCurrent(std::make_shared<LibCupsPrinters>());
        made->view = std::make_shared<SheetPrintView>(printImage(letterNegative()), PrintTicket::Size{612, 792});
        made->accessory.outputMode = SheetOutputMode::qtrPositive;
        made->accessory.quadCurveName = "Selenium Warm 2880";
        made->accessory.curvePreset = false;
        return made;
    }();
    return *f;
}

std::unique_ptr<PrintPanel> panelOnTab(int tab) {
    PanelFixture& f = fixture();
    PrintTicket ticket;
    ticket.printerName = "Capture_Raster";
    ticket.paperName = "US Letter";
    ticket.settings = {{"MediaType", "Glossy"}, {"ripCurve1", "Warm"}, {"Resolution", "1440x720dpi"}};
    auto panel = std::make_unique<PrintPanel>(ticket, PrintPanelOptions{true, true, true},
                                              std::vector<PrintPanelAccessory*>{&f.accessory}, f.view.get(), nullptr);
    // The panel lists the queue Capture_Raster with a space in place of the underscore.
    if (panel->printerBox()->currentText() != QStringLiteral("Capture Raster"))
        throw std::runtime_error("the capture queue is not listed");
    panel->tabs()->setCurrentIndex(tab);
    return panel;
}

}  // namespace

std::unique_ptr<QObject> printPanelFeatures() { return panelOnTab(1); }
std::unique_ptr<QObject> printPanelGuidance() { return panelOnTab(2); }

}  // namespace palomir
