/*
 * Lets the user pick a target image and sends it to the printer at its own physical size. The
 * loaded pixels go into a shared bitmap, a print view wraps them in a frame measured in points,
 * and a print operation takes that view with a ticket. With a window, the file panel and the print
 * run report back through callbacks; without one, they are called directly.
 */
#include "views/sheet/unmanaged_target_print.h"

#include <memory>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/ui/print_operation.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_print_view.h"
#include "sheet/unmanaged_printing.h"

namespace palomir {

void runUnmanagedTargetPrint(QWidget* window) {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.message = "Pick an ink-separation / calibration target to print UNMANAGED (no color management).";
    request.allowedExtensions = {"tif", "tiff", "png"};
    auto chosen = [window](const std::vector<std::filesystem::path>& paths) {
        // A cancelled panel yields no paths and prints nothing. The window is captured as a bare
        // pointer, so it must outlive the panel.
        if (!paths.empty()) printUnmanagedImage(paths.front(), window);
    };
    if (window)
        panels->beginOpenPanel(request, chosen);
    else
        chosen(panels->runOpenPanel(request));
}

void printUnmanagedImage(const std::filesystem::path& path, QWidget* window) {
    auto image = loadUnmanagedImage(path);
    if (!image) {
        if (AlertService* alerts = AlertService::current()) alerts->beep();
        return;
    }
    const auto [dpiX, dpiY] = imageDPI(path);
    auto bitmap = std::make_shared<const SheetBitmap>(std::move(*image));
    // Pixels over dots per inch gives inches, times 72 gives points: 3600 pixels at 360 dpi make
    // 720 points.
    const PrintTicket::Rect frame{0, 0, bitmap->width / dpiX * 72, bitmap->height / dpiY * 72};
    auto view = std::make_shared<UnmanagedImagePrintView>(printImage(bitmap), frame);

    PrintTicket ticket = PrintTicket::applicationDefault();
    // Overrides the application's defaults, since other margins or scaling would move or resize
    // the target.
    ticket.margins = {};
    ticket.scalingFactor = 1;
    ticket.horizontalPagination = ticket.verticalPagination = PrintTicket::Pagination::clip;
    ticket.horizontallyCentered = ticket.verticallyCentered = true;

    auto operation = std::make_shared<PrintOperation>(view, ticket);
    operation->setShowsPrintPanel(true);
    operation->setShowsProgressPanel(true);
    if (window)
        operation->runModal(window, [operation](const PrintResult&) {});  // kept alive until it ran
    else
        operation->run();
}

}  // namespace palomir
