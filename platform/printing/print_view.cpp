/*
 * Keeps the print context and the ticket current on each thread, set and put back by scope objects
 * that can nest, and cuts bands of rows from a bitmap without copying pixels.
 */
#include "platform/printing/print_view.h"

namespace palomir {

namespace {
thread_local PrintGraphicsContext* currentContext = nullptr;
thread_local const PrintTicket* currentTicket = nullptr;
}  // namespace

std::optional<PrintImage> PrintImage::crop(int first, int count) const {
    // Comparing with rowCount - first avoids overflow in first + count. An empty band at the very
    // end passes.
    if (first < 0 || count < 0 || first > rowCount || count > rowCount - first) return std::nullopt;
    PrintImage band = *this;
    band.firstRow = firstRow + first;
    band.rowCount = count;
    return band;
}

PrintGraphicsContext* PrintGraphicsContext::current() { return currentContext; }

PrintGraphicsContext::Scope::Scope(PrintGraphicsContext* context) : previous_(currentContext) {
    currentContext = context;
}
PrintGraphicsContext::Scope::~Scope() { currentContext = previous_; }

const PrintTicket* currentPrintTicket() { return currentTicket; }

CurrentPrintTicketScope::CurrentPrintTicketScope(const PrintTicket* ticket) : previous_(currentTicket) {
    currentTicket = ticket;
}
CurrentPrintTicketScope::~CurrentPrintTicketScope() { currentTicket = previous_; }

}  // namespace palomir
