#pragma once

#include <filesystem>
#include <memory>

class QObject;

namespace palomir {

// The sheet canvas in a scroll view: a Letter sheet of eight photographs as corrected
// negatives, rulers and guides on, one image selected. The photographs (6000 × 4000 JPEGs)
// are made on first use in the temporary folder.
std::unique_ptr<QObject> sheetCanvasHost();
// One of those photographs, a 6000 × 4000 sRGB JPEG of a coast; `seed` varies the light.
std::filesystem::path screenshotPhotograph(int seed);

}  // namespace palomir
