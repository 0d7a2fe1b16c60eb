/*
 * Turns an image's tonal settings into one function of a grey level and runs pixels through it.
 * toneFunction and toneAdjustments bind settings to toneMap, which does the arithmetic. For an
 * image, applyToneCube samples that function through toneTable and toneLevels, so pixels go
 * through a ready table; applyToGray calls the function directly.
 */
#include "sheet/tone_edits.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/image.h"

namespace palomir {

namespace {
double clamp01(double x) { return x <= 0 ? 0.0 : std::min(x, 1.0); }
}  // namespace

double evaluateToneCurve(const std::vector<PointD>& p, double x) {
    const std::size_t n = p.size();
    if (n < 2) return x;
    if (x <= p.front().x) return clamp01(p.front().y);
    if (x >= p.back().x) return clamp01(p.back().y);
    // Picks the first segment whose right end is at or past x, so an inner point belongs to the
    // segment ending there.
    std::size_t i = 0;
    while (i < n - 2 && !(x <= p[i + 1].x)) ++i;
    const double h = std::max(1e-6, p[i + 1].x - p[i].x);
    // An inner point takes the slope between its two neighbours, an end point that of its only
    // segment. With (0, 0.05), (0.4, 0.5), (1, 0.95) the first segment starts at 0.45 / 0.4 =
    // 1.125 and ends at 0.9 / 1 = 0.9.
    const double m0 =
        i > 0 ? (p[i + 1].y - p[i - 1].y) / std::max(1e-6, p[i + 1].x - p[i - 1].x) : (p[i + 1].y - p[i].y) / h;
    const double m1 =
        i + 2 < n ? (p[i + 2].y - p[i].y) / std::max(1e-6, p[i + 2].x - p[i].x) : (p[i + 1].y - p[i].y) / h;
    const double t = (x - p[i].x) / h;
    const double t2 = t * t, t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * p[i].y + (t3 - 2 * t2 + t) * h * m0 + (3 * t2 - 2 * t3) * p[i + 1].y +
                     (t3 - t2) * h * m1;
    return clamp01(v);
}

double toneMap(double x, const std::vector<PointD>* curve, const Levels* levels, double brightness, double contrast,
               double highlights, double shadows, double strength) {
    x = clamp01(x);
    if (brightness != 0) x = clamp01(x + brightness);
    if (contrast != 1) x = clamp01((x - 0.5) * contrast + 0.5);
    if (highlights != 0 || shadows != 0) {
        const double u = 1 - x;
        // Both terms are 0 at black and white, so the ends stay put; shadows pull hardest at 0.25
        // and highlights at 0.75.
        x = clamp01(x + strength * (shadows * x * u * u * u + highlights * x * x * x * u));
    }
    if (curve) x = evaluateToneCurve(*curve, x);
    if (levels) {
        double t = (x - levels->inputBlack) / std::max(1e-6, levels->inputWhite - levels->inputBlack);
        // A negative base with a fractional exponent would make pow return NaN, so t is clamped
        // first.
        t = clamp01(t);
        t = std::pow(t, 1.0 / std::max(1e-6, levels->gamma));
        x = levels->outputBlack + (levels->outputWhite - levels->outputBlack) * t;
    }
    return clamp01(x);
}

ToneFunction toneFunction(const ImageEdits& e) {
    std::optional<std::vector<PointD>> curve;
    if (e.toneCurve && e.toneCurve->size() >= 2) {
        curve = *e.toneCurve;
        std::stable_sort(curve->begin(), curve->end(), [](const PointD& a, const PointD& b) { return a.x < b.x; });
    }
    std::optional<Levels> levels;
    if (e.levels && !(*e.levels == Levels{})) levels = e.levels;
    // Pointers are taken at each call from the closure's own copies, so they hold when the
    // function is copied.
    return [curve, levels, b = e.brightness, c = e.contrast, h = e.highlights, s = e.shadows](double x) {
        return toneMap(x, curve ? &*curve : nullptr, levels ? &*levels : nullptr, b, c, h, s, kToneEditStrength);
    };
}

double applyToGray(const ImageEdits& edits, double level) {
    if (edits.isIdentity()) return clamp01(level);
    return toneFunction(edits)(level);
}

Image applyEdits(const ImageEdits& edits, const Image& image) {
    if (edits.isIdentity()) return image;
    return applyToneCube(image, toneFunction(edits));
}

std::vector<float> toneTable(const ToneFunction& transfer) {
    std::vector<float> table(33);
    for (int i = 0; i < 33; ++i) table[i] = static_cast<float>(transfer(i * 0.03125));
    return table;
}

std::vector<std::uint16_t> toneLevels(const ToneFunction& transfer, int entries) {
    const std::vector<float> table = toneTable(transfer);
    const double last = static_cast<double>(table.size() - 1);
    std::vector<std::uint16_t> levels(static_cast<std::size_t>(entries));
    for (int v = 0; v < entries; ++v) {
        const double x = v / (entries - 1.0) * last;
        // The top level lands on 32; the cap makes it segment 31 with weight 1, so table[i + 1]
        // stays inside the table.
        const auto i = std::min(static_cast<std::size_t>(x), table.size() - 2);
        const double w = x - static_cast<double>(i);
        const double out = std::clamp(table[i] + w * (static_cast<double>(table[i + 1]) - table[i]), 0.0, 1.0);
        levels[v] = static_cast<std::uint16_t>(std::lround(out * 65535.0));
    }
    return levels;
}

Image applyToneCube(const Image& image, const ToneFunction& transfer) {
    return mapThroughTable(image, toneLevels(transfer, tableEntries(image)), 1);
}

// Does not sort: evaluateToneCurve needs ascending x for its end tests and its search, so order is
// up to the caller.
ToneFunction toneAdjustments(const std::optional<std::vector<PointD>>& curve, const std::optional<Levels>& levels,
                             double brightness, double contrast, double highlights, double shadows, double strength) {
    return [=](double x) {
        return toneMap(x, curve ? &*curve : nullptr, levels ? &*levels : nullptr, brightness, contrast, highlights,
                       shadows, strength);
    };
}

Image applyToneAdjustments(const Image& image, const std::optional<std::vector<PointD>>& curve,
                           const std::optional<Levels>& levels, double brightness, double contrast, double highlights,
                           double shadows, double strength) {
    return applyToneCube(image, toneAdjustments(curve, levels, brightness, contrast, highlights, shadows, strength));
}

}  // namespace palomir
