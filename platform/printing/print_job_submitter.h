#pragma once

#include <functional>
#include <string>

#include <cups/raster.h>

#include "platform/printing/page_recorder.h"
#include "platform/printing/ppd_document.h"
#include "platform/printing/print_ticket.h"
#include "platform/printing/print_view.h"

namespace palomir {

struct PrintResult {
    enum class Status { printed, cancelled, failed };
    Status status = Status::failed;
    int jobID = 0;
    PrintTicket ticket;
    std::string errorText;
    // What was sent ("PDF", or "CUPS raster 16-bit 720x720 dpi"); empty when nothing was.
    std::string sentAs;
};

// Fraction of the page sent, once per band.
using PrintProgress = std::function<void(double fraction)>;

// The options a job to this queue carries: the destination's saved options (lpoptions
// presets count; the printer's own state and server defaults are left to the server), each replaced by the ticket's
// setting of that name, then the ticket's other settings (never "copies", nor the other platform's "AP_" and "PM"
// keys), then the PPD page size matching the paper when the ticket names none. Each option is added on its own, so a
// value holding blanks, quotes or "=" stays one value.
PrintOptions jobOptions(const PrintTicket& ticket, const std::optional<PpdDocument>& ppd,
                        const PrintOptions& savedOptions);

// How a page goes to the ticket's queue: its PPD, the job's options, libcups' raster header
// for them and whether it goes as our CUPS raster (else as PDF). Asks the server; run it
// before a job is created.
struct PrintRoute {
    std::optional<PpdDocument> ppd;
    PrintOptions options;
    std::optional<cups_page_header2_t> header;
    bool raster = false;
    // A RIP's queue (told by the caller, who knows the RIPs): its PPD's mode counts even when
    // the PPD names no CUPS raster filter.
    bool ripQueue = false;

    std::string sentAs() const;
    // The depth the driver dithers to when the queue is a raster driver or a RIP whose mode
    // for this job is below 8 bits, so the page goes as PDF to the print system's rasteriser.
    // A plain printer reached by PDF has none.
    std::optional<int> ditheredDepth() const;
};
PrintRoute printRoute(const RecordedPage& page, const PrintTicket& ticket);

// The failure text when the server does not answer at all.
inline constexpr const char* printSystemNotRunning = "The print system is not running.";

// Sends the recorded page to the ticket's queue as CUPS raster (a raster driver that takes
// our header) or as our PDF. "Printed" means CUPS accepted the job. Blocks; run it off the
// main thread. A cancel is read between bands and cancels a job already created.
PrintResult submitPage(const RecordedPage& page, const PrintTicket& ticket, const std::string& jobTitle,
                       const PrintProgress& progress, const PrintCancelToken& cancel);

// The headless road on the calling thread (the print queue's worker): the view draws into
// a recorder with the ticket current, then the page is submitted.
PrintResult runPrint(PrintView& view, const PrintTicket& ticket, const std::string& jobTitle,
                     const PrintProgress& progress, const PrintCancelToken& cancel);

}  // namespace palomir
