#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/double_geometry.h"

namespace palomir {

// The printable image of the built-in target: every cell a uniform square of its device
// value on a white margin, black L-marks outside the grid's four corners. Device values,
// no profile: it prints without colour management, as test charts do.
struct PrintableTarget {
    static constexpr const char* imageFileName = "PLM-CalTarget-v1.tif";
    static constexpr const char* referenceFileName = "PLM-CalTarget-v1-reference.txt";

    int cellPixels = 144;  // 0.4 in at 360 ppi
    int marginPixels = 72;
    double pixelsPerInch = 360;

    int width() const { return 2 * marginPixels + 18 * cellPixels; }
    int height() const { return width(); }
    // Top-left pixel of the grid and the distance between cells, in pixels (y down).
    int gridOrigin() const { return marginPixels; }
    int cellPitch() const { return cellPixels; }
    // A rectangle in normalised target coordinates (y down) in image pixels (y down).
    RectD pixelRect(const RectD& normalized) const;

    // 8-bit grey levels, rows top-down.
    std::vector<std::uint8_t> render() const;
    std::string encodeTIFF() const;
    // The chart reference: SAMPLE_ID, SAMPLE_NAME (A1 … R18) and RGB_R = the device value.
    static std::string referenceText();
    // Writes both files into the folder (atomically each); an empty folder name is refused.
    void writeFiles(const std::filesystem::path& folder) const;
};

}  // namespace palomir
