/*
 * Draws a set of strokes and texts into an 8-bit coverage mask, then paints that mask in black
 * onto a pixel buffer. The mask spans just the joint bounds of the shapes, clipped to the page and
 * a band of rows, so the bounds are gathered before it is allocated and filled. Shapes merge by
 * maximum, which makes their order irrelevant. Page coordinates have y pointing up while mask rows
 * count down from the page top, hence the recurring pageHeight - y.
 */
#include "platform/graphics/overlay_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace palomir {

namespace {

// Starts inside out, so the first point added sets both bounds and a box without points reports
// empty. A NaN coordinate fails the comparisons in add and leaves the bounds as they were.
struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    void add(PointD p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    bool empty() const { return !(maxX > minX) || !(maxY > minY); }
};

// The four corners of a stroke, in order around it.
std::optional<std::array<PointD, 4>> strokeQuad(const OverlayStroke& s) {
    const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
    const double length = std::hypot(dx, dy);
    // The negated tests also reject NaN. A zero-length stroke has no direction to build a quad
    // from, so it draws nothing even with square caps.
    if (!(length > 0) || !(s.width > 0) || !std::isfinite(length) || !std::isfinite(s.width)) return std::nullopt;
    const double ux = dx / length, uy = dy / length;
    const double half = s.width / 2;
    PointD a = s.start, b = s.end;
    // Square caps lengthen the stroke by half its width at both ends: (10,20) to (30,20) with
    // width 2 spans x from 9 to 31.
    if (s.squareCaps) {
        a = {a.x - ux * half, a.y - uy * half};
        b = {b.x + ux * half, b.y + uy * half};
    }
    const double nx = -uy * half, ny = ux * half;
    return std::array<PointD, 4>{PointD{a.x + nx, a.y + ny}, PointD{b.x + nx, b.y + ny}, PointD{b.x - nx, b.y - ny},
                                 PointD{a.x - nx, a.y - ny}};
}

bool insideQuad(const std::array<PointD, 4>& q, double x, double y) {
    bool positive = false, negative = false;
    for (int i = 0; i < 4; ++i) {
        const PointD& p = q[i];
        const PointD& n = q[(i + 1) % 4];
        // The sign tells which side of the edge the point is on. An inside point never sees both
        // signs, whichever way the corners wind, and a point exactly on an edge counts as inside.
        const double cross = (n.x - p.x) * (y - p.y) - (n.y - p.y) * (x - p.x);
        if (cross > 0) positive = true;
        if (cross < 0) negative = true;
    }
    return !(positive && negative);
}

std::uint8_t toByte(double coverage) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255.0));
}

void rasterizeStroke(const OverlayStroke& stroke, CoverageMask& mask, int pageHeight) {
    const auto quad = strokeQuad(stroke);
    if (!quad) return;
    Box box;
    for (const PointD& p : *quad) box.add(p);
    // Columns and top-down rows the stroke touches, within the mask.
    const int x0 = std::max(mask.left, static_cast<int>(std::floor(box.minX)));
    const int x1 = std::min(mask.left + mask.width, static_cast<int>(std::ceil(box.maxX)));
    // The flip swaps the ends: on a page 100 high, y from 19 to 21 becomes rows 79 and 80, with r1
    // = 81 exclusive.
    const int r0 = std::max(mask.top, static_cast<int>(std::floor(pageHeight - box.maxY)));
    const int r1 = std::min(mask.top + mask.height, static_cast<int>(std::ceil(pageHeight - box.minY)));
    const bool axisAligned = stroke.start.x == stroke.end.x || stroke.start.y == stroke.end.y;
    for (int r = r0; r < r1; ++r) {
        const double yLow = pageHeight - r - 1.0, yHigh = pageHeight - r;
        for (int x = x0; x < x1; ++x) {
            double coverage;
            // A horizontal or vertical stroke fills its bounding box, so the exact overlap area
            // serves as coverage: a box starting at x = 9.25 covers 0.75 of column 9. Slanted
            // strokes are estimated from 16 sample points instead.
            if (axisAligned) {
                const double cx = std::min(box.maxX, x + 1.0) - std::max(box.minX, static_cast<double>(x));
                const double cy = std::min(box.maxY, yHigh) - std::max(box.minY, yLow);
                coverage = std::max(0.0, cx) * std::max(0.0, cy);
            } else {
                int inside = 0;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) inside += insideQuad(*quad, x + (i + 0.5) / 4, yLow + (j + 0.5) / 4);
                coverage = inside / 16.0;
            }
            std::uint8_t& cell = mask.coverage[static_cast<std::size_t>(r - mask.top) * mask.width + (x - mask.left)];
            // Taking the maximum keeps overlapping shapes from adding up, such as the capped
            // segments that meet at a rectangle's corner.
            cell = std::max(cell, toByte(coverage));
        }
    }
}

// The page transform of a text's frame: rotation about the anchor, then the mirror.
AffineD textFrame(const OverlayText& t) {
    const double c = std::cos(t.angle), s = std::sin(t.angle);
    AffineD frame{c, s, -s, c, t.anchor.x, t.anchor.y};
    // The mirror maps x to 2 * mirrorX - x, so with mirrorX = 50 a point at 30 lands on 70.
    if (t.mirrorX) frame = AffineD{-1, 0, 0, 1, 2 * *t.mirrorX, 0}.after(frame);
    return frame;
}

// A text's raster and the map from its pixels to the page.
struct PlacedText {
    TextRaster raster;
    AffineD toPage;
};

std::optional<PlacedText> placeText(const OverlayText& t) {
    auto raster = rasterizeText(t.text, t.fontSize, t.weight);
    if (!raster) return std::nullopt;
    // Applied from right to left: raster pixels to the text's box, shift by the origin, then the
    // frame. It must be computed before the raster is moved from below.
    const AffineD toPage = textFrame(t).after(AffineD::translation(t.origin.x, t.origin.y)).after(raster->toBox);
    return PlacedText{std::move(*raster), toPage};
}

// Bilinear between pixel centres; nothing outside the raster.
double sampleRaster(const TextRaster& r, PointD p) {
    // Pixel centres lie at half coordinates, so the shift puts them on integers: 3.25 becomes
    // 2.75, a blend of 25% pixel 2 and 75% pixel 3.
    const double x = p.x - 0.5, y = p.y - 0.5;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    // Checked before the casts to int, and NaN fails too. Index -1 is allowed because its
    // neighbour 0 still contributes, letting the edge fade out.
    if (!(fx0 >= -1 && fy0 >= -1 && fx0 < r.width && fy0 < r.height)) return 0;
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const double fx = x - fx0, fy = y - fy0;
    const auto at = [&r](int i, int j) -> double {
        if (i < 0 || j < 0 || i >= r.width || j >= r.height) return 0;
        return r.coverage[static_cast<std::size_t>(j) * r.width + i];
    };
    return ((at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
            (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy) /
           255.0;
}

// The raster's outline on the page, one raster pixel wider all round (what bilinear sampling reaches).
void addOutline(const PlacedText& text, Box& box) {
    // All four corners are mapped, since after a rotation any of them can be the extreme one.
    const double w = text.raster.width, h = text.raster.height;
    for (double u : {-1.0, w + 1})
        for (double v : {-1.0, h + 1}) box.add(text.toPage({u, v}));
}

// Each page pixel takes the mean of 4 × 4 samples of the raster.
void stampText(const PlacedText& text, CoverageMask& mask, int pageHeight) {
    // Sampling runs from page to raster, so a transform that cannot be inverted draws nothing.
    const auto fromPage = text.toPage.inverted();
    if (!fromPage) return;
    Box box;
    addOutline(text, box);
    const int x0 = std::max(mask.left, static_cast<int>(std::floor(box.minX)));
    const int x1 = std::min(mask.left + mask.width, static_cast<int>(std::ceil(box.maxX)));
    const int r0 = std::max(mask.top, static_cast<int>(std::floor(pageHeight - box.maxY)));
    const int r1 = std::min(mask.top + mask.height, static_cast<int>(std::ceil(pageHeight - box.minY)));
    for (int r = r0; r < r1; ++r) {
        const double yLow = pageHeight - r - 1.0;
        for (int x = x0; x < x1; ++x) {
            double sum = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    sum += sampleRaster(text.raster, (*fromPage)({x + (i + 0.5) / 4, yLow + (j + 0.5) / 4}));
            std::uint8_t& cell = mask.coverage[static_cast<std::size_t>(r - mask.top) * mask.width + (x - mask.left)];
            cell = std::max(cell, toByte(sum / 16));
        }
    }
}

}  // namespace

void OverlayDrawing::strokeRect(const RectD& r, double width) {
    // The square caps fill the outer corners, which would otherwise stay notched.
    strokeSegment({r.minX(), r.minY()}, {r.maxX(), r.minY()}, width, true);
    strokeSegment({r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, width, true);
    strokeSegment({r.maxX(), r.maxY()}, {r.minX(), r.maxY()}, width, true);
    strokeSegment({r.minX(), r.maxY()}, {r.minX(), r.minY()}, width, true);
}

CoverageMask rasterizeOverlay(const OverlayDrawing& drawing, int pageWidth, int pageHeight, int firstRow, int rows) {
    CoverageMask mask;
    if (pageWidth < 1 || pageHeight < 1) return mask;
    Box box;
    for (const OverlayStroke& s : drawing.strokes)
        if (auto quad = strokeQuad(s))
            for (const PointD& p : *quad) box.add(p);
    // Texts are rasterized once here and kept, as both the bounds and the stamping need them.
    std::vector<PlacedText> texts;
    for (const OverlayText& t : drawing.texts)
        if (auto placed = placeText(t)) {
            addOutline(*placed, box);
            texts.push_back(std::move(*placed));
        }
    // One sum tests all four bounds, because an infinity or NaN in any of them makes it
    // non-finite.
    if (box.empty() || !std::isfinite(box.minX + box.maxX + box.minY + box.maxY)) return mask;
    const double maxPage = static_cast<double>(std::max(pageWidth, pageHeight)) + 1;
    // Clamping happens in double, so the cast stays in int range. A shape wholly off the page ends
    // with x1 <= x0 and yields the empty mask.
    const int x0 = static_cast<int>(std::clamp(std::floor(box.minX), 0.0, maxPage));
    const int x1 = static_cast<int>(std::clamp(std::ceil(box.maxX), 0.0, static_cast<double>(pageWidth)));
    const double clipTop = std::max(0, firstRow);
    const double clipBottom = std::min(static_cast<double>(pageHeight), clipTop + std::max(0, rows));
    // The upper limit is raised to clipTop because std::clamp needs low <= high, and firstRow may
    // lie beyond the page. With pageHeight 100, firstRow 40 and rows 20, a box with y from 30 to
    // 70 keeps rows 40 to 59.
    const int r0 = static_cast<int>(std::clamp(std::floor(pageHeight - box.maxY), clipTop, std::max(clipTop, maxPage)));
    const int r1 = static_cast<int>(std::clamp(std::ceil(pageHeight - box.minY), 0.0, clipBottom));
    if (x1 <= x0 || r1 <= r0) return mask;
    mask.left = x0;
    mask.top = r0;
    mask.width = x1 - x0;
    mask.height = r1 - r0;
    mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    for (const OverlayStroke& s : drawing.strokes) rasterizeStroke(s, mask, pageHeight);
    for (const PlacedText& t : texts) stampText(t, mask, pageHeight);
    return mask;
}

// Pixels must point at the page's row 0, since the mask's left and top are page positions. Colour
// samples scale towards zero and a trailing alpha is left alone. Any depth other than 16 is
// handled as one byte per sample.
void applyCoverage(const CoverageMask& mask, std::uint8_t* pixels, std::size_t bytesPerRow, int channels,
                   int bitsPerComponent, bool alphaLast) {
    const int colour = alphaLast ? channels - 1 : channels;
    for (int y = 0; y < mask.height; ++y) {
        const std::uint8_t* cells = mask.coverage.data() + static_cast<std::size_t>(y) * mask.width;
        std::uint8_t* row = pixels + bytesPerRow * static_cast<std::size_t>(mask.top + y);
        for (int x = 0; x < mask.width; ++x) {
            const unsigned keep = 255u - cells[x];
            if (keep == 255u) continue;
            const std::size_t first = static_cast<std::size_t>(mask.left + x) * channels;
            for (int c = 0; c < colour; ++c) {
                if (bitsPerComponent == 16) {
                    // The row offset is in bytes and is applied before the cast; first and c count
                    // samples. Adding 127 rounds to nearest: sample 200 under coverage 128 has
                    // keep 127 and becomes 100.
                    auto* sample = reinterpret_cast<std::uint16_t*>(row) + first + c;
                    *sample = static_cast<std::uint16_t>((*sample * keep + 127u) / 255u);
                } else {
                    std::uint8_t* sample = row + first + c;
                    *sample = static_cast<std::uint8_t>((*sample * keep + 127u) / 255u);
                }
            }
        }
    }
}

}  // namespace palomir
