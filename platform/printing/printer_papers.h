#pragma once

#include <string>
#include <vector>

#include "platform/printing/print_ticket.h"

namespace palomir {

// A paper a queue offers, portrait.
struct PaperChoice {
    std::string keyword;      // PPD PageSize choice, or the media name for a queue without a PPD
    std::string displayName;  // as the queue names it
    PrintTicket::Size size;
    PrintTicket::Rect imageableBounds;
    bool fromMediaDatabase = false;  // its keyword goes out as "media"
    bool operator==(const PaperChoice&) const = default;
};

// The queue's papers: its PPD's page sizes (PaperDimension, ImageableArea), or for a queue
// without a PPD libcups' media database for the destination.
std::vector<PaperChoice> printerPapers(const std::string& queue);

// The paper of the process's LC_PAPER locale (glibc's width and height in millimetres),
// portrait with quarter-inch margins: US Letter for a US locale, A4 for most others; US
// Letter in the C locale, which names no country.
PaperChoice localePaper();

}  // namespace palomir
