#include "platform/printing/print_format.h"

#include <algorithm>

namespace palomir {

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
    p.offsetY = ticket.verticallyCentered ? printableY + (printableH - h) / 2 : printableY + printableH - h;
    return p;
}

}  // namespace palomir
