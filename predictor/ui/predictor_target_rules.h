#pragma once

// The predictor window's arithmetic, apart from any widget: how an outside target is brought
// to 256 steps and fitted to the printable L* range, and how a blend preset becomes curves.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/colour/simd_cie_lab.h"
#include "core/curves/cubic_curve_algorithm.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

enum class TargetRangeChoice { normalize, match, cancel };

// A list of fewer than 2 or exactly 256 entries unchanged; otherwise 256 entries
// interpolated linearly along the list.
std::vector<simdCIELab> resampledTo256(const std::vector<simdCIELab>& list);

// Lowest and highest L* of a non-empty list.
std::pair<double, double> lightnessRange(const std::vector<simdCIELab>& list);

// Whether a target spanning targetLow…targetHigh differs by more than 1 L* at either end
// from the printable low…high.
bool targetRangeDiffers(double targetLow, double targetHigh, double low, double high);

// The target's L* mapped onto the printable range: Normalize stretches targetLow…targetHigh
// onto low…high; Match keeps the part of the target's range the printer reaches. A target
// wholly outside the printable range has no such part, so Match then maps as Normalize
// does, keeping the tone order. a*, b* stay; a flat target stays unscaled.
std::vector<simdCIELab> fitTargetRange(const std::vector<simdCIELab>& list, TargetRangeChoice choice, double low,
                                       double high);

// The L* range Match maps onto (the overlap, or low…high without one).
std::pair<double, double> matchRange(double targetLow, double targetHigh, double low, double high);

// Image colours near the ends of the printable range drawn smoothly towards the paper's
// a*, b* (within 12 L* of the top) and Dmax's (within 8 L* of the bottom).
std::vector<simdCIELab> rollOffTowardsEndPoints(const std::vector<simdCIELab>& list, double low, double high,
                                                const CIELab& paper, const CIELab& dmax);

// One component's blend curve of a preset setting: (0, p0), (50, p⌊k/2⌋), (100, pk−1 for
// k ≥ 3, else p0), each scaled and limited to 0…100.
std::vector<point> presetCurvePoints(const std::vector<double>& percentages, double scale);

// The control points of every component for a preset: a setting goes to the first
// component of its name, else to its own position; a component without one is flat at 0.
// Fractions (every value ≤ 1) are scaled to percent.
std::vector<std::vector<point>> blendPresetCurves(const std::vector<std::string>& componentNames,
                                                  const std::vector<BlendSetting>& settings);

// The target entries the 3-D view marks: 51 evenly spaced, the last one the list's end.
std::vector<std::size_t> targetNodeIndexes(std::size_t count);

// Half away from zero, to two decimals, as the point-size read-out shows it.
std::string twoDecimalReadout(double value);

}  // namespace palomir

namespace palomir {

class PhotoshopCurve_UInt16;

// 256 Lab colours of an RGB Photoshop curve read in sRGB: step i's grey through the
// composite curve, then through the red, green and blue curves.
std::vector<simdCIELab> photoshopCurveLabRamp(const PhotoshopCurve_UInt16& curve);

}  // namespace palomir

namespace palomir {

// The short tone code of a target a*, b* for suggested file names: NT, WN, Sep, Sel, Cl,
// Spl or Cst.
std::string predictorToneCode(double a, double b);

// Whether the curves print ink at paper white: some channel starts above 1 % (655.35) and
// some channel ends above its start.
bool quadHasTonedHighlights(const std::vector<std::vector<double>>& curves);

// Every channel that is not 0 at `index` ramps linearly from 0 at step 0 to its value there.
std::vector<std::vector<double>> zeroWhitePoint(std::vector<std::vector<double>> curves, std::size_t index);

// The role ("black", "cyan", "magenta", "yellow") a toning component plays in a cmyk
// profile, read from its name (Carbon, Cool, Selenium, Warm, K, KC, …), else from its
// position among the first four; none beyond them.
std::optional<std::string> cmykRole(const std::string& componentName, std::size_t index);
// The role the profile's ink types give the component (gray is black), else cmykRole.
std::optional<std::string> cmykRole(const std::string& componentName, std::size_t index,
                                    const InkTypeDictionary& inkTypes);

}  // namespace palomir
