/*
 * Works out the image order after a drag without changing the input: it finds the dragged images,
 * lifts them out as one block and puts them back at the adjusted row.
 */
#include "printlayout/window/image_reorder.h"

#include <algorithm>

namespace palomir {

std::optional<std::vector<PlacedImage>> reorderedImages(const std::vector<PlacedImage>& images,
                                                        const std::vector<Uuid>& ids, int row) {
    std::vector<std::size_t> indices;
    for (const Uuid& id : ids) {
        auto it = std::find_if(images.begin(), images.end(), [&](const PlacedImage& i) { return i.id == id; });
        if (it == images.end()) continue;
        const auto index = static_cast<std::size_t>(it - images.begin());
        // An id given twice must not be moved twice.
        if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
    }
    if (indices.empty()) return std::nullopt;
    std::sort(indices.begin(), indices.end());

    std::vector<PlacedImage> block;
    for (std::size_t index : indices) block.push_back(images[index]);
    std::vector<PlacedImage> rest = images;
    // Erasing from the back keeps the smaller indices valid.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) rest.erase(rest.begin() + static_cast<long>(*it));

    // Each moved image above `row` shifts the target up by one. Moving B and D of A B C D E before
    // row 4 gives 4 - 2 = 2, hence A C B D E.
    const auto below = std::count_if(indices.begin(), indices.end(),
                                     [&](std::size_t i) { return static_cast<long>(i) < static_cast<long>(row); });
    const long insertion =
        std::clamp(static_cast<long>(row) - static_cast<long>(below), 0L, static_cast<long>(rest.size()));
    rest.insert(rest.begin() + insertion, block.begin(), block.end());
    return rest;
}

}  // namespace palomir
