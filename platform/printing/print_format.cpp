/*
 * Prepares a recorded page for the page writers. joinedDraws merges image strips back into whole
 * images, and PagePlacement::make turns a ticket's paper, margins and scaling into one scale and
 * offset. Both work in coordinates whose y grows upward, so the top of a rectangle is y plus
 * height.
 */
#include "platform/printing/print_format.h"

#include <algorithm>
#include <cmath>

namespace palomir {

namespace {
// The tolerance is relative for large values but never below 1e-6, so values around zero still
// compare.
bool near(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(a) + std::abs(b)); }
}  // namespace

std::vector<RecordedDraw> joinedDraws(const RecordedPage& page) {
    std::vector<RecordedDraw> merged;
    for (const RecordedDraw& d : page.draws) {
        if (d.image.width <= 0 || d.image.rowCount <= 0 || !d.image.pixels) continue;
        if (!merged.empty()) {
            RecordedDraw& last = merged.back();
            // A draw is compared with the last kept one only, so strips must arrive in order. One
            // at y 700 with height 92, followed by one at y 600 with height 100, becomes y 600
            // with height 192.
            if (last.image.sharesBitmapWith(d.image) && last.interpolation == d.interpolation &&
                d.image.firstRow == last.image.firstRow + last.image.rowCount &&
                near(d.destination.x, last.destination.x) && near(d.destination.width, last.destination.width) &&
                near(d.destination.y + d.destination.height, last.destination.y)) {
                last.image.rowCount += d.image.rowCount;
                last.destination.height += d.destination.height;
                last.destination.y = d.destination.y;
                continue;
            }
        }
        merged.push_back(d);
    }
    return merged;
}

PagePlacement PagePlacement::make(const PrintTicket::Rect& pageRect, const PrintTicket& ticket) {
    const auto& m = ticket.margins;
    const double printableX = m.left;
    const double printableY = m.bottom;
    const double printableW = std::max(0.0, ticket.paperSize.width - m.left - m.right);
    const double printableH = std::max(0.0, ticket.paperSize.height - m.top - m.bottom);

    double scale = ticket.scalingFactor > 0 ? ticket.scalingFactor : 1;
    double w = pageRect.width * scale;
    double h = pageRect.height * scale;
    double shrink = 1;
    // The axes share the smaller factor, which keeps the proportions. A page 1000 wide at scale
    // 0.8 takes 800; with 540 printable, shrink is 0.675 and the final scale 0.54.
    if (ticket.horizontalPagination == PrintTicket::Pagination::fit && w > printableW && w > 0)
        shrink = std::min(shrink, printableW / w);
    if (ticket.verticalPagination == PrintTicket::Pagination::fit && h > printableH && h > 0)
        shrink = std::min(shrink, printableH / h);
    scale *= shrink;
    w *= shrink;
    h *= shrink;

    PagePlacement p;
    p.scale = scale;
    p.originX = pageRect.x;
    p.originY = pageRect.y;
    p.offsetX = ticket.horizontallyCentered ? printableX + (printableW - w) / 2 : printableX;
    // Uncentred, the page hangs from the top: bottom margin 36, printable height 720 and page
    // height 500 give 256, so its top is at 756. A taller page runs out at the bottom.
    p.offsetY = ticket.verticallyCentered ? printableY + (printableH - h) / 2 : printableY + printableH - h;
    return p;
}

}  // namespace palomir
