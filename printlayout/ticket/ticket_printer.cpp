#include "printlayout/ticket/ticket_printer.h"

#include "platform/printing/cups_printers.h"

namespace palomir {

bool selectTicketPrinter(PrintTicket& ticket, const std::string& name) {
    auto destination = CupsPrinters::current()->find(name);
    if (!destination) return false;
    ticket.printerName = destination->name;
    ticket.printerType = destination->makeAndModel;
    return true;
}

std::string queueDisplayName(const std::string& queue) {
    if (queue.empty()) return queue;
    if (const auto destination = CupsPrinters::current()->find(queue)) return destination->displayName;
    return queue;
}

}  // namespace palomir
