/*
 * Prints one sheet without panels: the colour mode picks the view, and runPrint sends it with the
 * ticket and title. The result shrinks to a bool, so a status other than printed comes back as
 * false.
 */
#include "printqueue/queue_spooler.h"

#include "platform/printing/print_job_submitter.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_print_view.h"

namespace palomir {

bool CupsQueueSpooler::spool(const PrintTicket& ticket, std::shared_ptr<const SheetBitmap> sheet, PixelColorMode mode,
                             const std::string& title) {
    resetPrintDrawCount();
    const PrintCancelToken token;
    PrintResult result;
    if (mode == PixelColorMode::unmanagedDeviceRGB) {
        // The image's rectangle starts at 0,0 and spans the whole paper size.
        UnmanagedImagePrintView view(printImage(sheet),
                                     PrintTicket::Rect{0, 0, ticket.paperSize.width, ticket.paperSize.height});
        result = runPrint(view, ticket, title, {}, token);
    } else {
        SheetPrintView view(printableSheetImage(sheet, mode), ticket.paperSize);
        result = runPrint(view, ticket, title, {}, token);
    }
    return result.status == PrintResult::Status::printed;
}

}  // namespace palomir
