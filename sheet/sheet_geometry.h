#pragma once

// Pure layout geometry in sheet points (y upward, a rectangle's origin its lower-left).

#include <optional>
#include <vector>

#include "platform/graphics/double_geometry.h"
#include "sheet/sheet_document.h"

namespace palomir {

// The largest rectangle of the size's aspect centred in `rect`; `rect` itself when the
// size is not positive.
RectD aspectFit(const SizeD& size, const RectD& rect);

struct ShelfPackResult {
    std::vector<std::optional<RectD>> placements;  // one per size
    std::vector<std::size_t> tooLarge;             // ascending
};

// Row by row from the top left at the sizes given. A missing clearance counts as zero,
// negative sides as 0.
ShelfPackResult shelfPack(const std::vector<SizeD>& sizes, const std::vector<MarginInsets>* clearances,
                          const RectD& target, double spacing);

// Equal cells; the row count that gives the pictures the most area wins (ties keep
// fewer rows). Empty when no row count gives cells.
std::vector<RectD> gridArrange(const std::vector<SizeD>& sizes, const std::vector<MarginInsets>* clearances,
                               const RectD& target, double spacing);

}  // namespace palomir
