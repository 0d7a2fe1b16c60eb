#pragma once

#include <memory>
#include <string>

#include "platform/graphics/double_geometry.h"
#include "targets/calibration_data.h"
#include "targets/scan_image.h"

namespace palomir {

// Averages rectangles of a scan to one sRGB colour. Geometry is in image pixels with the
// origin at the lower left and y upwards.
class PatchSampler {
public:
    std::shared_ptr<const ScanImage> ciSampleImage;
    RectD sampleRect;
    SizeD sampleSize;
    PointD sampleOrigin;
    ColorSample colorSample;

    // The sRGB profile every reading is taken in and every corrected scan embeds.
    static const std::string& workingColorSpace();

    // The image in the working colour space: untagged and sRGB-tagged images come back as the
    // same object; others are converted (an unusable profile leaves the image as it is).
    // Touches no state; any thread.
    static std::shared_ptr<const ScanImage> convertToSRGB(const std::shared_ptr<const ScanImage>& image);

    // Reads (sampleOrigin, sampleSize) into colorSample; true when a reading was taken.
    bool sampleCurrentArea();
    // Reads the rectangle into colorSample; colorSample is unchanged when nothing was read.
    bool averageColor(const RectD& extent);
};

}  // namespace palomir
