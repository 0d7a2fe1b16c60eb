#pragma once

#include <array>
#include <optional>

#include "core/colour/cielab.h"

namespace palomir {

// One scan reading: R, G, B from 0 to 1 in sRGB.
struct ColorSample {
    std::array<double, 3> RGB{0, 0, 0};
    // L*, a*, b* from the sRGB primaries with the D65 white, without adaptation to D50.
    std::array<double, 3> toLab() const;
    friend bool operator==(const ColorSample&, const ColorSample&) = default;
};

// What a press, drag and release on the sample area does.
enum class SampleMode { manual, automatic, calibration, eyedropper, deSkew };

struct CalibrationPoint {
    CIELab referenceLab;
    std::optional<ColorSample> measuredRGB;
    std::optional<CIELab> measuredLab;
};

// The three reference patches of a scan calibration.
struct CalibrationData {
    CalibrationPoint whitePatch;
    CalibrationPoint midPatch;
    CalibrationPoint blackPatch;

    CalibrationData(double whiteL, double midL, double blackL)
        : whitePatch{CIELab(whiteL, 0, 0), {}, {}},
          midPatch{CIELab(midL, 0, 0), {}, {}},
          blackPatch{CIELab(blackL, 0, 0), {}, {}} {}
};

// IEC 61966-2-1 decoding and encoding of one channel, in double precision.
double srgbDecode(double c);
double srgbEncode(double linear);

}  // namespace palomir
