#pragma once

#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/screen_name.h"

namespace palomir {

// What the image preview window takes from the window that opens it, before it shows: the
// measured ramp, the corrected one, and the correction curve (empty: none).
inline constexpr ScreenName imagePreviewScreen = ScreenName::byType("ImagePreviewScene", "ImagePreviewViewController");

class ImagePreviewSegueTarget {
public:
    virtual ~ImagePreviewSegueTarget() = default;
    virtual void prepareImagePreview(const std::vector<CIELab>& original, const std::vector<CIELab>& corrected,
                                     const std::vector<double>& correctionCurve) = 0;
};

}  // namespace palomir
