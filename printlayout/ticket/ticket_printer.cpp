/*
 * Resolves a printer name against the current CUPS printers, and writes the ticket's two printer
 * fields only after the lookup succeeds.
 */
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

}  // namespace palomir
