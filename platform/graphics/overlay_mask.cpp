#include "platform/graphics/overlay_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#if PALOMIR_OVERLAY_TEXT_QT
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>
#endif

namespace palomir {

namespace {

// (x, y) → (a x + c y + tx, b x + d y + ty)
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    PointD operator()(PointD p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this ∘ n
    Affine after(const Affine& n) const {
        return {a * n.a + c * n.b, b * n.a + d * n.b,        a * n.c + c * n.d,
                b * n.c + d * n.d, a * n.tx + c * n.ty + tx, b * n.tx + d * n.ty + ty};
    }
};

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
    if (!(length > 0) || !(s.width > 0) || !std::isfinite(length) || !std::isfinite(s.width)) return std::nullopt;
    const double ux = dx / length, uy = dy / length;
    const double half = s.width / 2;
    PointD a = s.start, b = s.end;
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
    const int r0 = std::max(mask.top, static_cast<int>(std::floor(pageHeight - box.maxY)));
    const int r1 = std::min(mask.top + mask.height, static_cast<int>(std::ceil(pageHeight - box.minY)));
    const bool axisAligned = stroke.start.x == stroke.end.x || stroke.start.y == stroke.end.y;
    for (int r = r0; r < r1; ++r) {
        const double yLow = pageHeight - r - 1.0, yHigh = pageHeight - r;
        for (int x = x0; x < x1; ++x) {
            double coverage;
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
            cell = std::max(cell, toByte(coverage));
        }
    }
}

// The page transform of a text's frame: rotation about the anchor, then the mirror.
Affine textFrame(const OverlayText& t) {
    const double c = std::cos(t.angle), s = std::sin(t.angle);
    Affine frame{c, s, -s, c, t.anchor.x, t.anchor.y};
    if (t.mirrorX) frame = Affine{-1, 0, 0, 1, 2 * *t.mirrorX, 0}.after(frame);
    return frame;
}

#if PALOMIR_OVERLAY_TEXT_QT
// Glyphs are laid out at one reference size and scaled, so fractional sizes stay exact.
constexpr double kReferencePixels = 64;

std::mutex textLock;

QFont referenceFont(FontWeight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(static_cast<int>(kReferencePixels));
    font.setWeight(weight == FontWeight::thin ? QFont::Thin : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

void rasterizeText(const OverlayText& text, CoverageMask& mask, int pageHeight) {
    if (text.text.empty() || !(text.fontSize > 0)) return;
    std::lock_guard guard(textLock);
    const QFont font = referenceFont(text.weight);
    const QFontMetricsF metrics(font);
    const double k = text.fontSize / kReferencePixels;
    // Text units (baseline at 0, y down) → the text's frame (y up, box from `origin`).
    const Affine glyphs{k, 0, 0, -k, text.origin.x, text.origin.y + k * metrics.descent()};
    const Affine toMask{1, 0, 0, -1, -static_cast<double>(mask.left), static_cast<double>(pageHeight - mask.top)};
    const Affine m = toMask.after(textFrame(text)).after(glyphs);
    QImage layer(mask.width, mask.height, QImage::Format_Alpha8);
    layer.fill(0);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setTransform(QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty));
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0, 255));
        painter.drawText(QPointF(0, 0), QString::fromUtf8(text.text.data(), static_cast<int>(text.text.size())));
    }
    for (int y = 0; y < mask.height; ++y) {
        const uchar* line = layer.constScanLine(y);
        std::uint8_t* cells = mask.coverage.data() + static_cast<std::size_t>(y) * mask.width;
        for (int x = 0; x < mask.width; ++x) cells[x] = std::max(cells[x], static_cast<std::uint8_t>(line[x]));
    }
}
#endif

}  // namespace

void OverlayDrawing::strokeRect(const RectD& r, double width) {
    strokeSegment({r.minX(), r.minY()}, {r.maxX(), r.minY()}, width, true);
    strokeSegment({r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, width, true);
    strokeSegment({r.maxX(), r.maxY()}, {r.minX(), r.maxY()}, width, true);
    strokeSegment({r.minX(), r.maxY()}, {r.minX(), r.minY()}, width, true);
}

bool startOverlayText() {
#if PALOMIR_OVERLAY_TEXT_QT
    if (QCoreApplication::instance()) return overlayTextAvailable();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "palomir";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
    return overlayTextAvailable();
#else
    return false;
#endif
}

bool overlayTextAvailable() {
#if PALOMIR_OVERLAY_TEXT_QT
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
#else
    return false;
#endif
}

SizeD measureOverlayText(std::string_view text, double fontSize, FontWeight weight) {
#if PALOMIR_OVERLAY_TEXT_QT
    if (!overlayTextAvailable() || text.empty() || !(fontSize > 0)) return {};
    std::lock_guard guard(textLock);
    const QFontMetricsF metrics(referenceFont(weight));
    const double k = fontSize / kReferencePixels;
    const double width = metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return {width * k, (metrics.ascent() + metrics.descent()) * k};
#else
    (void)text;
    (void)fontSize;
    (void)weight;
    return {};
#endif
}

CoverageMask rasterizeOverlay(const OverlayDrawing& drawing, int pageWidth, int pageHeight) {
    CoverageMask mask;
    if (pageWidth < 1 || pageHeight < 1) return mask;
    Box box;
    for (const OverlayStroke& s : drawing.strokes)
        if (auto quad = strokeQuad(s))
            for (const PointD& p : *quad) box.add(p);
    const bool text = overlayTextAvailable();
    if (text) {
        for (const OverlayText& t : drawing.texts) {
            const SizeD size = measureOverlayText(t.text, t.fontSize, t.weight);
            if (!(size.width > 0)) continue;
            // Glyphs may reach a little beyond their advance box.
            const double pad = 0.25 * t.fontSize + 2;
            const Affine frame = textFrame(t);
            for (double x : {t.origin.x - pad, t.origin.x + size.width + pad})
                for (double y : {t.origin.y - pad, t.origin.y + size.height + pad}) box.add(frame({x, y}));
        }
    }
    if (box.empty() || !std::isfinite(box.minX + box.maxX + box.minY + box.maxY)) return mask;
    const double maxPage = static_cast<double>(std::max(pageWidth, pageHeight)) + 1;
    const int x0 = static_cast<int>(std::clamp(std::floor(box.minX), 0.0, maxPage));
    const int x1 = static_cast<int>(std::clamp(std::ceil(box.maxX), 0.0, static_cast<double>(pageWidth)));
    const int r0 = static_cast<int>(std::clamp(std::floor(pageHeight - box.maxY), 0.0, maxPage));
    const int r1 = static_cast<int>(std::clamp(std::ceil(pageHeight - box.minY), 0.0, static_cast<double>(pageHeight)));
    if (x1 <= x0 || r1 <= r0) return mask;
    mask.left = x0;
    mask.top = r0;
    mask.width = x1 - x0;
    mask.height = r1 - r0;
    mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    for (const OverlayStroke& s : drawing.strokes) rasterizeStroke(s, mask, pageHeight);
#if PALOMIR_OVERLAY_TEXT_QT
    if (text)
        for (const OverlayText& t : drawing.texts) rasterizeText(t, mask, pageHeight);
#endif
    return mask;
}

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
