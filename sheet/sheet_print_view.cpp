/*
 * Puts an already rendered image on a printed page, in bands of rows, and logs how image, page and
 * paper relate. SheetPrintView logs the pixel density when built, compares its page with the
 * ticket's paper when asked for the page range, and numbers its draw calls in a counter shared by
 * the process. UnmanagedImagePrintView shares only the banded drawing and logs nothing here.
 */
#include "sheet/sheet_print_view.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "sheet/draw_image_in_bands.h"
#include "sheet/sheet_render_probe.h"

namespace palomir {

namespace {

constexpr int kBandRows = 2048;
// Atomic because it is shared by all sheet views; resetPrintDrawCount starts the numbering again
// from 1.
std::atomic<int> drawCount{0};

// Arguments go through C varargs and must match the pattern's types, so pass numbers, not
// std::string. Text beyond 255 characters is cut off.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace

void layOutTicketForSheet(PrintTicket& ticket) {
    ticket.margins = {0, 0, 0, 0};
    ticket.scalingFactor = 1.0;
    ticket.horizontallyCentered = true;
    ticket.verticallyCentered = true;
    // Clipping keeps a sheet a fraction larger than the page from spilling onto a second one.
    ticket.horizontalPagination = PrintTicket::Pagination::clip;
    ticket.verticalPagination = PrintTicket::Pagination::clip;
}

int printDrawCount() { return drawCount.load(); }
void resetPrintDrawCount() { drawCount.store(0); }

SheetPrintView::SheetPrintView(PrintImage sheetImage, PrintTicket::Size pageSize)
    : sheetImage_(std::move(sheetImage)), pageSize_(pageSize) {
    // Reads the member, since the parameter has been moved from. 2550 pixels over 612 points log
    // as 4.17 px/pt, which is 300 dpi; a page side that is not positive logs 0 instead of dividing
    // by it.
    const double perX = pageSize.width > 0 ? sheetImage_.width / pageSize.width : 0;
    const double perY = pageSize.height > 0 ? sheetImage_.rowCount / pageSize.height : 0;
    exportLog(LogLevel::info, "SheetPrintView: image " + std::to_string(sheetImage_.width) + "x" +
                                  std::to_string(sheetImage_.rowCount) + " px into " +
                                  format("%.1f x %.1f pt", pageSize.width, pageSize.height) +
                                  format(" \u2014 %.2f x %.2f px/pt", perX, perY));
}

// The ticket is read only for the log: the same default range is returned whether or not there is
// one, and whatever its paper size.
std::optional<PrintView::PageRange> SheetPrintView::knowsPageRange() {
    if (const PrintTicket* ticket = currentPrintTicket()) {
        const auto paper = ticket->paperSize;
        exportLog(LogLevel::info, "SheetPrintView: page at print time " +
                                      format("%.1fx%.1f pt", paper.width, paper.height) +
                                      format(" (%.2f x %.2f in)", paper.width / 72, paper.height / 72) + " | view " +
                                      format("%.1fx%.1f pt", pageSize_.width, pageSize_.height));
        // Paper sides of 1 point or less are taken as no usable size. A difference of up to 1
        // point is tolerated: 612 against 612.5 stays quiet, 612 against 595 is logged.
        if (paper.width > 1 && paper.height > 1 &&
            (std::abs(paper.width - pageSize_.width) > 1 || std::abs(paper.height - pageSize_.height) > 1))
            exportLog(LogLevel::error,
                      "SheetPrintView: PAGE CHANGED AFTER THE SHEET WAS COMPOSED \u2014 " +
                          format("composed for %.2fx%.2f in, printing onto %.2fx%.2f in. ", pageSize_.width / 72,
                                 pageSize_.height / 72, paper.width / 72, paper.height / 72) +
                          "The sheet is drawn to its own composed size regardless; this is "
                          "recorded because a page/media disagreement is what a RIP splits on.");
    }
    return PageRange{};
}

void SheetPrintView::drawRect(Rect dirty) {
    PrintGraphicsContext* context = PrintGraphicsContext::current();
    if (!context) return;
    // The incremented value itself is kept, so each call logs its own number even if another view
    // draws meanwhile.
    const int count = ++drawCount;
    const Rect b = bounds();
    // Used only for the log line; a partial request does not narrow what is drawn.
    const bool full = dirty.x <= b.x && dirty.y <= b.y && dirty.x + dirty.width >= b.x + b.width &&
                      dirty.y + dirty.height >= b.y + b.height;
    exportLog(LogLevel::info, "SheetPrintView.draw #" + std::to_string(count) +
                                  format(" dirty %.0f,%.0f %.0fx%.0f", dirty.x, dirty.y, dirty.width, dirty.height) +
                                  format(" of bounds %.0fx%.0f", b.width, b.height) +
                                  (full ? " (full page)" : " (PARTIAL \u2014 page requested in pieces)"));
    context->setImageInterpolation(ImageInterpolation::high);
    // Passes the whole bounds, not the dirty rectangle, so the image's scale and position are the
    // same in every call.
    drawImageInBands(sheetImage_, context, kBandRows, b);
}

void UnmanagedImagePrintView::drawRect(Rect) {
    PrintGraphicsContext* context = PrintGraphicsContext::current();
    if (!context) return;
    // Interpolation would blend neighbouring pixels and change the stored values along patch
    // edges.
    context->setImageInterpolation(ImageInterpolation::none);
    drawImageInBands(image_, context, kBandRows, bounds());
}

}  // namespace palomir
