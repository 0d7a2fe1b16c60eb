#pragma once

#include <string>

#include "platform/printing/print_ticket.h"

namespace palomir {

// Makes the CUPS queue of this display or queue name the ticket's printer: its queue name
// and make-and-model. False, and the ticket unchanged, when no queue answers to the name.
bool selectTicketPrinter(PrintTicket& ticket, const std::string& name);

}  // namespace palomir
