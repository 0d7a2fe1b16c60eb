#pragma once

#include "platform/printing/print_format.h"

namespace palomir {

// Our own one-page PDF: the paper as the media box, each recorded draw one image in a
// device colour space (no ICC), 16-bit samples kept, alpha composited over white, each
// band deflated at level 1 on its own so no more than one band is held in memory.
class PdfPageWriter {
public:
    static PrintWriteStatus write(const RecordedPage& page, const PrintTicket& ticket, const PrintByteSink& sink,
                                  const PrintBandProgress& progress = {});
};

}  // namespace palomir
