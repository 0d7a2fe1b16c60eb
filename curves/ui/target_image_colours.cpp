/*
 * Runs the dominant colour extraction on an image and copies each Lab triple into a plain vector,
 * keeping the extraction's order. The file form opens the image and hands it to the image form.
 */
#include "curves/ui/target_image_colours.h"

#include "imaging/dominant_colors.h"
#include "platform/graphics/image.h"

namespace palomir {

std::vector<std::vector<double>> dominantColourRows(const Image& image) {
    const DominantColors colours =
        extractDominantColors(image, DefaultParameterValues::sampleBudget, DefaultParameterValues::accuracy,
                              DefaultParameterValues::seed, DefaultParameterValues::cacheConversions);
    std::vector<std::vector<double>> rows;
    rows.reserve(colours.labs.size());
    for (const auto& lab : colours.labs) rows.push_back({lab[0], lab[1], lab[2]});
    return rows;
}

std::vector<std::vector<double>> dominantColourRows(const std::filesystem::path& file) {
    const std::optional<Image> image = openImage(file);
    // An unopened file gives the same empty list as an image without colours, so callers need one
    // test for both.
    return image ? dominantColourRows(*image) : std::vector<std::vector<double>>{};
}

}  // namespace palomir
