#pragma once

// Black marks and text drawn over finished page pixels. A drawing is recorded in page
// pixels with the origin at the page's lower-left corner and y upward, turned into an
// 8-bit coverage mask over just the area it touches, and composited as
// value × (1 − coverage), so every pixel outside the mask keeps its exact value.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/graphics/double_geometry.h"
#include "platform/graphics/overlay_text.h"

namespace palomir {

struct OverlayStroke {
    PointD start;
    PointD end;
    double width = 1;
    bool squareCaps = false;  // ends extended by half the width (joins of a stroked rectangle)
};

class OverlayDrawing {
public:
    void strokeSegment(PointD start, PointD end, double width, bool squareCaps = false) {
        strokes.push_back({start, end, width, squareCaps});
    }
    // The rectangle's outline centred on its edges, with mitred corners.
    void strokeRect(const RectD& rect, double width);
    void drawText(OverlayText text) { texts.push_back(std::move(text)); }
    bool empty() const { return strokes.empty() && texts.empty(); }

    std::vector<OverlayStroke> strokes;
    std::vector<OverlayText> texts;
};

// Rows from the top of the page.
struct CoverageMask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;

    std::uint8_t at(int pageX, int pageRow) const {
        if (pageX < left || pageRow < top || pageX >= left + width || pageRow >= top + height) return 0;
        return coverage[static_cast<std::size_t>(pageRow - top) * width + (pageX - left)];
    }
};

// The mask of everything drawn, clipped to the page; empty when nothing lands on it. Clipped
// as well to page rows [firstRow, firstRow + rows), a band of a page made in bands: each
// cell's coverage is the same whatever the clip.
CoverageMask rasterizeOverlay(const OverlayDrawing& drawing, int pageWidth, int pageHeight, int firstRow = 0,
                              int rows = std::numeric_limits<int>::max());
// Darkens the colour channels under the mask towards black; an alpha channel (last) is kept,
// so an opaque premultiplied page stays opaque. 16-bit samples in host order.
void applyCoverage(const CoverageMask& mask, std::uint8_t* pixels, std::size_t bytesPerRow, int channels,
                   int bitsPerComponent, bool alphaLast);

}  // namespace palomir
