// Cutting one flat chart measurement into one 101-point ramp per ink.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "linearization/positive_correction_curve.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// Number of patches in one strip. Chart sizes are divided by it, and patches left over after the
// last full strip are ignored.
constexpr int kPatches = 21;

struct SampleLocation {
    std::string row;
    long long number = 0;
};

// "A1" is row "A", number 1. Letters first, then a decimal integer with an optional sign.
std::optional<SampleLocation> parseLocation(std::string_view label) {
    // White space goes first and quotes second, so a blank inside the quotes remains and makes the
    // label fail further down.
    label = trimAscii(trimWhiteSpaceAndNewlines(label), "\"");
    const std::size_t pos = leadingLetterBytes(label);
    if (pos == 0) return std::nullopt;
    SampleLocation location{std::string(label.substr(0, pos)), 0};
    std::string_view rest = label.substr(pos);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts none for an unsigned type. A second
    // sign, as in "A+-1", is therefore an error.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
    // Rejects numbers beyond 64 bits as well as trailing characters, as in "A1B".
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The negative side of long long reaches one further than the positive side, hence the extra
    // 1.
    if (magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
    // Negating while still unsigned wraps without overflow, so even the smallest long long comes
    // out right.
    location.number = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return location;
}

// Sums the absolute second differences of L within the strips. An even ramp adds 0, while 95, 85,
// 82 adds |95 - 170 + 82| = 7. The samples must hold at least 21 values per strip, since the
// indices are not checked.
double roughness(const std::vector<CIELab>& samples, InkSeparationLayout layout, int strips) {
    double total = 0;
    for (int d = 0; d < strips; ++d) {
        const auto indices = v2CustomCurveCreationManager::stripIndices(layout, d, strips);
        for (std::size_t j = 1; j + 1 < indices.size(); ++j)
            total += std::fabs(samples[indices[j - 1]].L - 2 * samples[indices[j]].L + samples[indices[j + 1]].L);
    }
    return total;
}

}  // namespace

// Gives the positions of one strip's patches in the flat chart, in patch order. For strip 1 of 3,
// row-major yields 21 to 41 and strided yields 1, 4, 7 up to 61. With a single strip both layouts
// are the same.
std::vector<std::size_t> v2CustomCurveCreationManager::stripIndices(InkSeparationLayout layout, int strip, int strips) {
    std::vector<std::size_t> indices(kPatches);
    for (int k = 0; k < kPatches; ++k)
        indices[static_cast<std::size_t>(k)] = static_cast<std::size_t>(
            layout == InkSeparationLayout::rowMajor ? kPatches * strip + k : strip + k * strips);
    return indices;
}

// Replaces earlier results even when the input is too short, so stale ramps never remain. The
// layout comes from the hint if there is one, otherwise from smoothness for the negative type or
// from the first two patches for other types. Each strip is then smoothed and resampled per Lab
// channel.
void v2CustomCurveCreationManager::separate(const std::vector<CIELab>& samples) {
    separatedMeasurements.clear();
    if (samples.size() < static_cast<std::size_t>(kPatches)) return;
    const int strips = static_cast<int>(samples.size() / kPatches);
    const bool dn = correctionCurveType == CorrectionCurveType::negative;
    InkSeparationLayout layout;
    if (separationLayoutHint) {
        layout = *separationLayoutHint;
    } else if (dn) {
        layout = inferDNSeparationLayout(samples, strips);
    } else {
        // In a strided chart the first two samples are the first patches of two strips and should
        // be almost equally light. The distance to their mean is half their difference, so a gap
        // of up to 2 L counts as strided: 95 and 93 do, 95 and 92.9 do not.
        const double L0 = samples[0].L, L1 = samples[1].L;
        layout = std::fabs(L0 - (L0 + L1) / 2) <= 1 ? InkSeparationLayout::strided : InkSeparationLayout::rowMajor;
    }
    const auto xs = normalizedToUnitRange(ramp(kPatches, 0, 1));
    for (int d = 0; d < strips; ++d) {
        Ramp strip;
        strip.reserve(kPatches);
        for (const auto index : stripIndices(layout, d, strips)) strip.push_back(samples[index]);
        // Turning the strip before the resampling puts negative ramps in one direction, dark to
        // light.
        if (dn) strip = orientDNStrip(strip, d);
        const auto channels = splitLabChannels(strip);
        std::vector<std::vector<double>> resampled;
        for (const auto& values : channels) {
            const auto smoothed = threePointSmoothed(values);
            QorInterpolateD interpolator;
            interpolator.inputXs = xs;
            interpolator.inputYs = smoothed;
            interpolator.interpolationStepValue = 1.0 / 101.0;
            interpolator.interpolate(xs, smoothed, "Spline");
            resampled.push_back(interpolator.outputArray);
        }
        separatedMeasurements.push_back(joinLabChannels(resampled));
    }
}

// Averages are read from the input and not from the result, so a smoothed value does not feed the
// next one. The two end values stay as measured, and the form of the loop test keeps empty input
// from underflowing.
std::vector<double> v2CustomCurveCreationManager::threePointSmoothed(const std::vector<double>& values) {
    std::vector<double> result = values;
    for (std::size_t i = 1; i + 1 < values.size(); ++i) result[i] = (values[i - 1] + values[i] + values[i + 1]) / 3;
    return result;
}

v2CustomCurveCreationManager::Ramp v2CustomCurveCreationManager::orientDNStrip(const Ramp& strip, int) const {
    const std::size_t m = strip.size();
    // Below six patches the first three and the last three would overlap, so no direction is
    // derived.
    if (m < 6) return strip;
    const double start = (strip[0].L + strip[1].L + strip[2].L) / 3;
    const double end = (strip[m - 3].L + strip[m - 2].L + strip[m - 1].L) / 3;
    // Means that differ by less than 1 L count as flat, which keeps measuring noise from turning a
    // strip.
    if (std::fabs(end - start) < 1) return strip;
    if (start > end) return Ramp(strip.rbegin(), strip.rend());
    return strip;
}

InkSeparationLayout v2CustomCurveCreationManager::inferDNSeparationLayout(const std::vector<CIELab>& samples,
                                                                          int channelCount) const {
    // The count is tested before the multiplication, so a negative one never reaches the unsigned
    // product. A chart with surplus patches also falls back to row-major here.
    if (channelCount <= 1 || samples.size() != static_cast<std::size_t>(kPatches) * channelCount)
        return InkSeparationLayout::rowMajor;
    const double strided = roughness(samples, InkSeparationLayout::strided, channelCount);
    const double rowMajor = roughness(samples, InkSeparationLayout::rowMajor, channelCount);
    // Reading with the wrong layout mixes strips and makes L jump between neighbours, so the
    // smoother reading wins. A tie goes to row-major.
    return strided < rowMajor ? InkSeparationLayout::strided : InkSeparationLayout::rowMajor;
}

// Derives the layout from labels such as "A1". A single unreadable label, a wrong count or an
// unknown pattern gives an empty result instead of a guess.
std::optional<InkSeparationLayout> v2CustomCurveCreationManager::inferSeparationLayout(
    const std::vector<std::string>& labels, int channelCount) {
    if (channelCount < 2 || labels.size() != static_cast<std::size_t>(kPatches) * channelCount) return std::nullopt;
    std::vector<SampleLocation> locations;
    locations.reserve(labels.size());
    for (const auto& label : labels) {
        auto location = parseLocation(label);
        if (!location) return std::nullopt;
        locations.push_back(std::move(*location));
    }
    bool rowMajor = true;
    for (int d = 0; d < channelCount && rowMajor; ++d) {
        const auto indices = stripIndices(InkSeparationLayout::rowMajor, d, channelCount);
        const auto& row = locations[indices.front()].row;
        for (int k = 0; k < kPatches && rowMajor; ++k) {
            const auto& location = locations[indices[static_cast<std::size_t>(k)]];
            // Row-major needs one row name throughout the strip and numbers that run from 1 to 21
            // without a gap.
            rowMajor = location.row == row && location.number == k + 1;
        }
    }
    if (rowMajor) return InkSeparationLayout::rowMajor;
    const auto s = static_cast<std::size_t>(channelCount);
    // Strided labels come in blocks with one label per strip, such as A1 B1 C1 and then A2 B2 C2.
    // Within a block the number must be the same and no row may occur twice, which the failed
    // insert reveals.
    for (std::size_t j = 0; j < kPatches; ++j) {
        const long long number = locations[j * s].number;
        std::set<std::string> rows;
        for (std::size_t i = j * s; i < j * s + s; ++i) {
            if (locations[i].number != number || !rows.insert(locations[i].row).second) return std::nullopt;
        }
    }
    return InkSeparationLayout::strided;
}

}  // namespace palomir
