#pragma once

// A chart photographed at an angle, for the de-skew tests of the engine and the window;
// included by *_test.cpp files only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "targets/printable_target.h"
#include "targets/scan_image.h"
#include "targets/scan_transforms.h"

namespace palomir::testing {

// The printable target reduced to 24-pixel cells, drawn through a known perspective onto a
// 520 × 520 scan (4 × 4 samples per pixel), as if photographed at an angle.
struct SkewedChart {
    PrintableTarget target{24, 12, 360};
    std::vector<std::uint8_t> levels = target.render();
    Homography G{};  // target pixels (y up) → scan pixels (y up)
    int width = 520, height = 520;
    std::shared_ptr<const ScanImage> scan;

    SkewedChart() {
        const double T = target.width();
        G = *computeHomography({{0, 0}, {T, 0}, {T, T}, {0, T}}, {{30, 40}, {480, 20}, {500, 470}, {20, 500}});
        auto inverse =
            *computeHomography({{30, 40}, {480, 20}, {500, 470}, {20, 500}}, {{0, 0}, {T, 0}, {T, T}, {0, T}});
        Rgba16Raster r(width, height);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                double sum = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const PointD p{i + (sx + 0.5) / 4, height - (j + (sy + 0.5) / 4)};
                        const PointD t = applyHomography(inverse, p);
                        const int tx = static_cast<int>(std::floor(t.x)), ty = static_cast<int>(std::floor(T - t.y));
                        const bool inside = tx >= 0 && ty >= 0 && tx < target.width() && ty < target.height();
                        sum += inside ? levels[static_cast<std::size_t>(ty) * target.width() + tx] : 255;
                    }
                const auto v = static_cast<std::uint16_t>(std::lround(sum / 16 * 257));
                auto* p = r.pixel(i, j);
                p[0] = p[1] = p[2] = v;
                p[3] = 65535;
            }
        scan = std::make_shared<const ScanImage>(std::move(r));
    }

    // A point of the chart in normalised target coordinates (y down) on the scan (y up).
    PointD onScan(double nx, double ny) const {
        const RectD px = target.pixelRect({nx, ny, 0, 0});
        return applyHomography(G, {px.x, target.height() - px.y});
    }
    // The grid's outer corners in the chart's own order A1, A18, R18, R1.
    std::array<PointD, 4> gridCorners() const {
        const double lo = -0.5 / 17, hi = 1 + 0.5 / 17;
        return {onScan(lo, lo), onScan(hi, lo), onScan(hi, hi), onScan(lo, hi)};
    }
};

// The displayed corners as the user clicks them: top left, top right, bottom right, bottom left.
inline std::vector<PointD> clickOrder(std::array<PointD, 4> displayed) {
    std::sort(displayed.begin(), displayed.end(), [](PointD a, PointD b) { return a.y > b.y; });
    std::pair top{displayed[0], displayed[1]}, bottom{displayed[2], displayed[3]};
    if (top.first.x > top.second.x) std::swap(top.first, top.second);
    if (bottom.first.x > bottom.second.x) std::swap(bottom.first, bottom.second);
    return {top.first, top.second, bottom.second, bottom.first};
}

}  // namespace palomir::testing
