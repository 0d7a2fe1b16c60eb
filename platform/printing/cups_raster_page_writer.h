#pragma once

#include <optional>
#include <string>

#include <cups/raster.h>

#include "platform/printing/ppd_document.h"
#include "platform/printing/print_format.h"

namespace palomir {

enum class PrintFormat { cupsRaster, pdf };

// CUPS raster when the queue is a raster driver and libcups' header for the job is one we
// write (chunky, 8 or 16 bits, grey spaces for a grey page, RGB spaces for a colour one);
// our PDF otherwise, which the queue's own filters convert.
PrintFormat choosePrintFormat(const std::optional<PpdDocument>& ppd, const std::optional<cups_page_header2_t>& header,
                              const RecordedPage& page);
// The line naming the format on the export channel.
void logPrintFormat(const std::string& queue, PrintFormat format, const cups_page_header2_t* header);

// The recorded page as CUPS raster v3 under libcups' header: the header's imaging box at
// its resolution, white where nothing is drawn, made and written in bands of at most
// 2,048 device rows. `landscapeTurn` (+90 or −90) turns a landscape paper onto the
// driver's portrait page; `copies` pages are written.
class CupsRasterPageWriter {
public:
    static constexpr int bandRows = 2048;
    static PrintWriteStatus write(const RecordedPage& page, const PrintTicket& ticket,
                                  const cups_page_header2_t& header, int landscapeTurn, int copies,
                                  const PrintByteSink& sink, const PrintBandProgress& progress = {});
};

}  // namespace palomir
