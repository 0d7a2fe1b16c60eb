/*
 * Places pictures in a target rectangle where y grows upward, so rows start at the top edge and
 * step down by subtraction. shelfPack keeps the given sizes and leaves nullopt for what it cannot
 * place, while gridArrange scales pictures through aspectFit into equal cells. Both read
 * clearances through clearanceAt and return results in the order of the input sizes.
 */
#include "sheet/sheet_geometry.h"

#include <algorithm>
#include <cmath>

namespace palomir {

RectD aspectFit(const SizeD& size, const RectD& r) {
    const double w = size.width, h = size.height;
    // Written as a negated test so that NaN sides also return r unchanged.
    if (!(w > 0 && h > 0)) return r;
    const double s = std::min(r.height / h, r.width / w);
    return {r.minX() + (r.width - w * s) * 0.5, r.minY() + (r.height - h * s) * 0.5, w * s, h * s};
}

namespace {
MarginInsets clearanceAt(const std::vector<MarginInsets>* clearances, std::size_t i) {
    if (!clearances || i >= clearances->size()) return {};
    const auto& c = (*clearances)[i];
    return {std::max(c.top, 0.0), std::max(c.left, 0.0), std::max(c.bottom, 0.0), std::max(c.right, 0.0)};
}
}  // namespace

ShelfPackResult shelfPack(const std::vector<SizeD>& sizes, const std::vector<MarginInsets>* clearances, const RectD& R,
                          double d) {
    ShelfPackResult result;
    result.placements.assign(sizes.size(), std::nullopt);
    if (!(R.width > 0) || !(R.height > 0)) return result;
    double x = R.minX(), rowTop = R.maxY(), rowHeight = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double w = sizes[i].width, h = sizes[i].height;
        if (!(w > 0) || !(h > 0)) continue;
        const auto c = clearanceAt(clearances, i);
        const double aw = R.width - c.left - c.right;
        const double ah = R.height - c.top - c.bottom;
        // Measured against the whole target, so a listed size would not fit even in an empty one.
        // The 0.01 absorbs rounding: in a width of 250, 250.005 passes and 250.02 is listed.
        if (aw < 1 || ah < 1 || w > aw + 0.01 || h > ah + 0.01) {
            result.tooLarge.push_back(i);
            continue;
        }
        const double fw = c.left + w + c.right;
        const double fh = c.top + h + c.bottom;
        // Trial copies: the cursor moves only once a piece is placed, so a piece that fails below
        // leaves the current row open for later ones.
        double x2 = x, rowTop2 = rowTop, rowHeight2 = rowHeight;
        if (x > R.minX() && x + fw > R.maxX() + 0.01) {
            x2 = R.minX();
            rowTop2 = rowTop - rowHeight - d;
            rowHeight2 = 0;
        }
        // In a 250 by 100 target with spacing 12, a 200 by 50 piece after a 100 by 60 one would
        // start at 100 - 60 - 12 = 28 and end at -22, so it is skipped.
        if (rowTop2 - fh < R.minY() - 0.01) continue;
        result.placements[i] = RectD{x2 + c.left, rowTop2 - c.top - h, w, h};
        x = x2 + fw + d;
        rowTop = rowTop2;
        rowHeight = std::max(rowHeight2, fh);
    }
    return result;
}

std::vector<RectD> gridArrange(const std::vector<SizeD>& sizes, const std::vector<MarginInsets>* clearances,
                               const RectD& R, double d) {
    const std::size_t n = sizes.size();
    if (n == 0) return {};
    std::vector<RectD> best;
    double bestArea = -1;
    for (std::size_t rows = 1; rows <= n; ++rows) {
        const std::size_t cols = (n + rows - 1) / rows;
        // Rounding the columns up can leave the last row empty: 5 pictures in 4 rows give 2
        // columns, and 3 rows already hold 6.
        if ((rows - 1) * cols >= n) continue;
        if (cols == 0 || !(R.width > 0) || !(R.height > 0)) continue;
        const double cellW = (R.width - static_cast<double>(cols - 1) * d) / static_cast<double>(cols);
        const double cellH = (R.height - static_cast<double>(rows - 1) * d) / static_cast<double>(rows);
        if (!(cellW > 0) || !(cellH > 0)) continue;
        std::vector<RectD> candidate;
        candidate.reserve(n);
        double area = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const auto row = static_cast<double>(j / cols), col = static_cast<double>(j % cols);
            RectD cell{R.minX() + col * (cellW + d), R.maxY() - (row + 1) * cellH - row * d, cellW, cellH};
            if (clearances && j < clearances->size()) {
                const auto c = clearanceAt(clearances, j);
                RectD inner{cell.x + c.left, cell.y + c.bottom, cellW - c.left - c.right, cellH - c.top - c.bottom};
                // A clearance that would leave less than 1 point either way is ignored and the
                // full cell is used.
                if (inner.width >= 1 && inner.height >= 1) cell = inner;
            }
            RectD placed = (sizes[j].width > 0 && sizes[j].height > 0) ? aspectFit(sizes[j], cell) : cell;
            area += placed.width * placed.height;
            candidate.push_back(placed);
        }
        // Strictly greater, so the earlier candidate with fewer rows survives a tie.
        if (area > bestArea) {
            bestArea = area;
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace palomir
