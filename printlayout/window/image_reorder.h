#pragma once

#include <optional>
#include <vector>

#include "platform/foundation/uuid.h"
#include "sheet/sheet_document.h"

namespace palomir {

// The sheet's images with those of `ids` moved as one block, in their sheet order, before
// `row` (0 … count, counted in the list as it was). None when no id is on the sheet.
std::optional<std::vector<PlacedImage>> reorderedImages(const std::vector<PlacedImage>& images,
                                                        const std::vector<Uuid>& ids, int row);

}  // namespace palomir
