#pragma once

#include <memory>
#include <string>

#include "platform/printing/print_ticket.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"

namespace palomir {

// Sends one rendered sheet to the ticket's queue without panels; true when CUPS took it.
// Runs on the queue's worker thread.
class QueueSpooler {
public:
    virtual ~QueueSpooler() = default;
    virtual bool spool(const PrintTicket& ticket, std::shared_ptr<const SheetBitmap> sheet, PixelColorMode mode,
                       const std::string& title) = 0;
};

// The sheet printing views over CUPS: the unmanaged device path draws the stored pixels,
// every other path the printable sheet image on a page the paper's size.
class CupsQueueSpooler : public QueueSpooler {
public:
    bool spool(const PrintTicket& ticket, std::shared_ptr<const SheetBitmap> sheet, PixelColorMode mode,
               const std::string& title) override;
};

}  // namespace palomir
