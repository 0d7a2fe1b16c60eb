// Marks and labels of a rendered sheet, drawn into the finished bitmap one tile at a
// time: each tile's drawing becomes one coverage mask over just the area it touches.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/graphics/overlay_mask.h"
#include "sheet/profile_label.h"
#include "sheet/sheet_geometry.h"
#include "sheet/sheet_renderer.h"

namespace palomir {

namespace {

// Moves each side out by the given amount, so width and height gain twice that.
RectD grown(const RectD& r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// The frame in which a label is laid out: its text runs along the turned x axis from the point,
// and negative y leads away from the picture.
struct LabelAnchor {
    PointD point;
    // Radians, counterclockwise with y upward.
    double angle = 0;
    double margin = 0;  // points
};

// Where a tile's profile label starts: along the picture's bottom edge, turned with the
// picture so that it keeps to the same edge of the source.
LabelAnchor labelAnchor(int quarterTurns, const RectD& r, const MarginInsets& margins) {
    // With one turn the source's bottom edge lies on the left, so the label starts at the top left
    // and reads downward, clear of the left margin. Values other than 1 to 3 count as unturned.
    switch (quarterTurns) {
    case 1: return {{r.minX(), r.maxY()}, -std::numbers::pi / 2, margins.left};
    case 2: return {{r.maxX(), r.maxY()}, std::numbers::pi, margins.top};
    case 3: return {{r.maxX(), r.minY()}, std::numbers::pi / 2, margins.right};
    default: return {{r.minX(), r.minY()}, 0, margins.bottom};
    }
}

}  // namespace

// Collects one tile's border, label, caption and marks as shapes in bitmap pixels with y upward;
// no pixel is changed here. Lengths given in points are multiplied by s.
void SheetRenderer::recordTileOverlays(OverlayDrawing& drawing, const PlacedImage& image, const SheetDocument& document,
                                       const std::optional<std::string>& label, double dpi) {
    const SheetLayout& layout = document.layout;
    const double s = dpi / 72.0;
    // In effect inches times dpi: 0.02 inches at 300 dpi is 6 pixels.
    const double b = layout.borderInches > 0 ? 72 * layout.borderInches * s : 0;
    const auto source = entry(image);
    // Without a source entry the drawing stays empty, and drawOverlays skips the tile.
    if (!source) return;

    SizeD pixels{source->pixelSize.width, source->pixelSize.height};
    // An odd number of quarter turns exchanges the sides, so the fit below must use the turned
    // aspect.
    if (image.quarterTurns() % 2 == 1) std::swap(pixels.width, pixels.height);
    // Marks follow the fitted picture rather than its frame, which may have another aspect.
    const RectD fitted = pixels.width > 0 && pixels.height > 0 ? aspectFit(pixels, image.frame) : image.frame;
    const RectD R{fitted.x * s, fitted.y * s, fitted.width * s, fitted.height * s};
    const MarginInsets& m = image.margins;
    // The picture plus its margins, the rectangle the trim marks are set around.
    const RectD T{R.x - m.left * s, R.y - m.bottom * s, R.width + (m.left + m.right) * s,
                  R.height + (m.bottom + m.top) * s};
    const bool crosshair = image.markStyle == TrimMarkStyle::crosshair;

    // The path lies half a width outside, so a stroke centred on it fills the band from the
    // picture's edge out to b without covering the picture.
    if (b > 0) drawing.strokeRect(grown(R, b / 2), b);

    if (layout.showProfileLabels) {
        const double fontSize = 7 * s;
        const std::string text = elidedToWidth(
            profileLabelText(image, document, label), profileLabelRoom(image, R, b),
            [&](std::string_view t) { return measureOverlayText(t, fontSize, FontWeight::regular).width; });
        // Measured again because eliding may have shortened the text, and its height and centre
        // are needed below.
        const SizeD size = measureOverlayText(text, fontSize, FontWeight::regular);
        const LabelAnchor anchor = labelAnchor(image.quarterTurns(), R, m);
        const double g = crosshair ? 11 * s : 4 * s;
        // The larger of border and margin counts, not their sum. At 72 dpi with no border, a
        // margin of 9, a gap of 4 and a text height of 8, y is -21.
        const double y = -(std::max(b, anchor.margin * s) + g + size.height);
        OverlayText run{text, fontSize, FontWeight::regular, anchor.point, anchor.angle, {-b, y}, std::nullopt};
        if (layout.shouldMirror(image)) {
            // Mirrored in place: about the vertical line through the label's own centre.
            const double c = std::cos(anchor.angle), sn = std::sin(anchor.angle);
            // The label's centre in its own frame; the next line turns it by the anchor's angle
            // and keeps only x, as the mirror line is vertical.
            const double cx = size.width / 2 - b, cy = y + size.height / 2;
            run.mirrorX = anchor.point.x + c * cx - sn * cy;
        }
        drawing.drawText(std::move(run));
    }

    if (image.chartCaption) {
        const auto lines = image.chartCaption->lines(std::chrono::system_clock::now());
        // Negative margins can put T's bottom edge above the picture's, so the lower of the two is
        // used.
        double y = std::min(T.minY(), R.minY()) - (crosshair ? 11 * s : 6 * s);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Stepped before drawing: at 72 dpi, from a bottom edge at 100 with no crosshair, the
            // lines land at 81, 68 and so on.
            y -= 13 * s;
            drawing.drawText(
                {lines[i], (i == 0 ? 11 : 8) * s, FontWeight::thin, {0, 0}, 0, {R.minX(), y}, std::nullopt});
        }
    }

    if (image.markStyle != TrimMarkStyle::none) {
        // The floor keeps thin marks visible at low resolution: 0.25 points at 72 dpi would be a
        // quarter of a pixel.
        const double width = crosshair ? std::max(0.5, 0.75 * s) : std::max(0.5, 0.25 * s);
        for (const LineSegment& segment : segments(image.markStyle, T, s, 0))
            drawing.strokeSegment(segment.start, segment.end, width);
    }

    if (layout.showRegistrationMarks) {
        // Measured from the border's outer edge, not the margins. Centres lie 18 points out on
        // both axes and arms reach 9, so 9 points stay free.
        const RectD O = grown(R, b);
        const double out = 18 * s, reach = 9 * s, width = std::max(1.0, 0.75 * s);
        for (const PointD& p : {PointD{O.minX() - out, O.minY() - out}, PointD{O.maxX() + out, O.minY() - out},
                                PointD{O.minX() - out, O.maxY() + out}, PointD{O.maxX() + out, O.maxY() + out}}) {
            drawing.strokeSegment({p.x - reach, p.y}, {p.x + reach, p.y}, width);
            drawing.strokeSegment({p.x, p.y - reach}, {p.x, p.y + reach}, width);
        }
    }
}

void SheetRenderer::drawOverlays(SheetBitmap& bitmap, const SheetDocument& document,
                                 const std::optional<std::string>& label, double dpi,
                                 const SheetRenderProgress& progress) {
    if (progress) progress("Drawing marks and labels\u2026", 0.92);
    const bool alphaLast = bitmap.space != SheetBitmap::Space::grayGamma22;
    for (const PlacedImage& image : document.images) {
        // A fresh drawing for each tile keeps its mask small, and masks are applied in document
        // order, so later tiles' marks land over earlier ones.
        OverlayDrawing drawing;
        recordTileOverlays(drawing, image, document, label, dpi);
        if (drawing.empty()) continue;
        const CoverageMask mask = rasterizeOverlay(drawing, bitmap.width, bitmap.height);
        applyCoverage(mask, bitmap.data.data(), bitmap.bytesPerRow, bitmap.channels(), bitmap.bitsPerComponent,
                      alphaLast);
    }
}

}  // namespace palomir
