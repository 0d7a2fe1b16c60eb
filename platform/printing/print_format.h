#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/printing/page_recorder.h"
#include "platform/printing/print_ticket.h"

namespace palomir {

// Where a view's page lies on the paper: paper point = offset + scale × (view point − origin).
// The printable rectangle is the paper minus the ticket's margins; the page, scaled by the
// ticket (and shrunk into the printable rectangle on an axis paginated to fit), starts at
// its top-left corner and is centred on each axis the ticket centres. The paper's edge clips.
struct PagePlacement {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
    double originX = 0;
    double originY = 0;

    static PagePlacement make(const PrintTicket::Rect& pageRect, const PrintTicket& ticket);
    PrintTicket::Rect onPaper(const PrintTicket::Rect& r) const {
        return {offsetX + scale * (r.x - originX), offsetY + scale * (r.y - originY), scale * r.width,
                scale * r.height};
    }
};

// The page's draws with consecutive row views of one bitmap, drawn into rectangles stacked
// downward, joined into one draw again: a rasteriser then resamples the whole image at once
// and no resolution leaves a gap where two strips met.
std::vector<RecordedDraw> joinedDraws(const RecordedPage& page);

// Bytes of an encoded page as they are made; false stops the writer.
using PrintByteSink = std::function<bool(const void* data, std::size_t size)>;
// Called after each band with the fraction done; false stops the writer (a cancel).
using PrintBandProgress = std::function<bool(double fraction)>;

enum class PrintWriteStatus { written, stopped, failed };

}  // namespace palomir
