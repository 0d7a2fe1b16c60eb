#pragma once

// Black marks and text drawn over finished page pixels. A drawing is recorded in page
// pixels with the origin at the page's lower-left corner and y upward, turned into an
// 8-bit coverage mask over just the area it touches, and composited as
// value × (1 − coverage), so every pixel outside the mask keeps its exact value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/double_geometry.h"

namespace palomir {

enum class FontWeight { regular, thin };

struct OverlayStroke {
    PointD start;
    PointD end;
    double width = 1;
    bool squareCaps = false;  // ends extended by half the width (joins of a stroked rectangle)
};

// Text whose box (measured width × height) has its lower-left corner at `origin` in a
// frame translated to `anchor` and turned counter-clockwise by `angle` radians. With
// `mirrorX` the page is mirrored about the vertical line x = mirrorX first.
struct OverlayText {
    std::string text;
    double fontSize = 12;
    FontWeight weight = FontWeight::regular;
    PointD anchor;
    double angle = 0;
    PointD origin;
    std::optional<double> mirrorX;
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

// Starts the text support of the platform layer (an offscreen Qt GUI application when the
// process has none; call on the main thread before any text is measured or drawn). False
// when this build or process cannot draw text; text is then measured as empty and not drawn.
bool startOverlayText();
bool overlayTextAvailable();
// The text's box in pixels (advance width × ascent + descent) of the system font at
// `fontSize` pixels.
SizeD measureOverlayText(std::string_view text, double fontSize, FontWeight weight);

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

// The mask of everything drawn, clipped to the page; empty when nothing lands on it.
CoverageMask rasterizeOverlay(const OverlayDrawing& drawing, int pageWidth, int pageHeight);
// Darkens the colour channels under the mask towards black; an alpha channel (last) is kept,
// so an opaque premultiplied page stays opaque. 16-bit samples in host order.
void applyCoverage(const CoverageMask& mask, std::uint8_t* pixels, std::size_t bytesPerRow, int channels,
                   int bitsPerComponent, bool alphaLast);

}  // namespace palomir
