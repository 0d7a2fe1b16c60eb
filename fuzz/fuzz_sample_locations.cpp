// Feeds arbitrary text, one sample location per line, to the chart layout reading of the
// custom curve window, with the strip count the lines imply and with one taken from the
// first byte.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "curves/v2_custom_curve_creation_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> labels;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) labels.push_back(line);
    const int implied = static_cast<int>(labels.size() / 21);
    (void)v2CustomCurveCreationManager::inferSeparationLayout(labels, implied);
    if (size > 0) (void)v2CustomCurveCreationManager::inferSeparationLayout(labels, static_cast<int>(data[0]) - 128);
    return 0;
}
