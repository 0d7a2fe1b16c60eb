// A Calibration Mode sheet printed unmanaged through the RIP's calibration settings: no
// curve, no colour management, no job record.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include <QPointer>

#include "platform/graphics/color_profiles.h"
#include "platform/ui/print_operation.h"
#include "printlayout/printing/layout_diagnostics.h"
#include "printlayout/printing/print_road_rules.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/window/sheet_layout_host.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_print_view.h"
#include "store/media_preset_capture.h"

namespace palomir {

namespace {

// Words for the diagnostic line alone; nothing is converted. Device RGB is answered first because
// it has no profile to describe, and any space other than sRGB is then described as gray gamma
// 2.2.
std::string spaceDescription(SheetBitmap::Space space) {
    if (space == SheetBitmap::Space::deviceRGB) return "Device RGB (no profile)";
    const ColorProfile profile =
        space == SheetBitmap::Space::sRGB ? color_profiles::sRGB() : color_profiles::grayGamma22();
    return color_profiles::description(color_profiles::iccBytes(profile)).value_or("unnamed profile");
}

}  // namespace

// Logs the rendered page, sets up the ticket for the RIP that drives the printer, then runs the
// print panel over an unmanaged view of the bitmap. An empty image means rendering failed, and is
// reported to the user.
void SheetLayoutPLMDomain::printCalibrationSheet(std::optional<SheetBitmap> image) {
    QPointer<QWidget> hostView(&window_.hostView());
    if (!hostView || !hostView->window() || !window_.isViewLoaded()) return;
    if (!image) {
        window_.showAlert("Print failed", "Could not render the calibration sheet.");
        return;
    }
    layoutDiagnostic("[Calibration] page " + std::to_string(image->width) + "\u00d7" + std::to_string(image->height) +
                     ", colorSpace=" + spaceDescription(image->space));
    // A reference to the window's own ticket, so the settings written below stay in it after this
    // call.
    PrintTicket& ticket = window_.printInfo();
    layOutTicketForSheet(ticket);
    // If the printer is no RIP queue, none of these settings are written and the print still goes
    // ahead. Each RIP has its own names for calibration mode and for printing without a curve.
    if (const auto target = ripTarget(ticket.printerName.value_or(""))) {
        if (std::holds_alternative<VarnelRIPQueue>(*target)) {
            ticket.settings["ColorModel"] = "VarnelCalibrate";
            ticket.settings["VarnelCurveSet"] = "None";
        } else {
            ticket.settings["ColorModel"] = "QTCAL";
            for (const char* key : {"ripCurve1", "ripCurve2", "ripCurve3"}) ticket.settings[key] = "-";
            ticket.settings["stpDither"] = "Ordered";
            ticket.settings["Resolution"] = "2880";
        }
    }
    MediaPresetCapture::applyColorMatching(ticket, true, false);
    // The image is moved from here, which is why its size and colour space are logged earlier. The
    // view shares ownership of the bitmap.
    auto bitmap = std::make_shared<const SheetBitmap>(std::move(*image));
    // The view covers the whole paper from the origin, so the paper size must be settled in the
    // ticket by this point.
    auto view = std::make_shared<UnmanagedImagePrintView>(
        printImage(bitmap), PrintView::Rect{0, 0, ticket.paperSize.width, ticket.paperSize.height});
    auto operation = std::make_shared<PrintOperation>(view, ticket);
    operation->panelOptions() = PrintPanelOptions{true, true, true};
    // Nothing is recorded: the operation is kept alive until it has run, and no more.
    operation->runModal(hostView->window(), [operation](const PrintResult&) {});
}

}  // namespace palomir
