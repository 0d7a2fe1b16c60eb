#pragma once

#include <string>

#include "platform/printing/print_ticket.h"

namespace palomir {

// Makes the CUPS queue of this display or queue name the ticket's printer: its queue name
// and make-and-model. False, and the ticket unchanged, when no queue answers to the name.
bool selectTicketPrinter(PrintTicket& ticket, const std::string& name);

// The name the user knows a queue by: its CUPS description, else the queue name itself
// (a queue that vanished, or none at all).
std::string queueDisplayName(const std::string& queue);

}  // namespace palomir
