/*
 * Sorts ink strips into neutral, cyan, magenta and yellow by their most saturated sample, then
 * gives each a name and a curve. Neutral strips may split into two gray sets by their mean b*, and
 * that split is what sets detectedInkset to Dual. Within a gray set or toner family the strip with
 * the largest densityRange takes the plain name, and the later ones gain one "Light " per place.
 * Results are stored by channel index, so classifications lines up with the channels passed in.
 */
#include "curves/ink_channel_classifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace palomir {

namespace {

// The values index the members array in classifyByHue, whose size of 4 must follow any change
// here.
enum class Family { neutral, cyan, magenta, yellow };

struct StripColour {
    double chroma = 0;
    double a = 0;
    double b = 0;
};

// The first sample of strictly greatest chroma, starting from 0.
StripColour mostSaturated(const std::vector<CIELab>& samples) {
    StripColour best;
    for (const auto& lab : samples) {
        const double chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
        if (chroma > best.chroma) best = {chroma, lab.a, lab.b};
    }
    return best;
}

// Degrees in [0, 360). Rounded to 1e-9 so that colours built at a boundary angle fall on
// the side the angle names, not on the side floating-point noise puts them.
double hueDegrees(double a, double b) {
    // atan2 gives negative angles below the a axis; adding 360 turns -70 into 290.
    double h = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (h < 0) h += 360;
    return std::round(h * 1e9) / 1e9;
}

Family familyOf(const StripColour& colour) {
    // Hue means little near the gray axis, so chroma is tested first. Magenta is what remains, the
    // range that wraps through 0: a = 20, b = -20 gives 315 degrees.
    if (colour.chroma < InkChannelClassifier::neutralChroma) return Family::neutral;
    const double h = hueDegrees(colour.a, colour.b);
    if (h >= 45 && h < 135) return Family::yellow;
    if (h >= 135 && h < 290) return Family::cyan;
    return Family::magenta;
}

std::string lightNamed(std::size_t k, const std::string& base) {
    std::string name;
    for (std::size_t i = 0; i < k; ++i) name += "Light ";
    return name + base;
}

// Indices ordered by densityRange, largest first, ties in input order.
std::vector<std::size_t> byDensityRange(std::vector<std::size_t> indices, const InkChannelList& channels) {
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t l, std::size_t r) {
        return channels[l]->densityRange > channels[r]->densityRange;
    });
    return indices;
}

}  // namespace

InkChannelClassifier::InkChannelClassifier(const InkChannelList& channels) {
    if (channels.empty()) return;
    classifyByHue(channels);
}

bool InkChannelClassifier::isYellowFamily(const v2InkChannelSettings& channel) {
    if (channel.measurements.empty()) return false;
    const auto colour = mostSaturated(channel.measurements);
    // These limits repeat those of familyOf for yellow, so both places have to change together.
    if (colour.chroma < neutralChroma) return false;
    const double h = hueDegrees(colour.a, colour.b);
    return h >= 45 && h < 135;
}

std::vector<std::vector<std::size_t>> InkChannelClassifier::splitGraySets(
    const std::vector<std::size_t>& neutralIndices, const std::vector<double>& meanB) {
    if (neutralIndices.empty()) return {};
    // Two sets need two strips each, so fewer than four can't split.
    if (neutralIndices.size() < 4) return {neutralIndices};
    auto bOf = [&](std::size_t i) { return i < meanB.size() ? meanB[i] : 0.0; };
    auto ordered = neutralIndices;
    std::stable_sort(ordered.begin(), ordered.end(), [&](std::size_t l, std::size_t r) { return bOf(l) < bOf(r); });
    std::size_t splitAfter = 0;
    double largestGap = -1;
    for (std::size_t k = 0; k + 1 < ordered.size(); ++k) {
        const double gap = bOf(ordered[k + 1]) - bOf(ordered[k]);
        // Strictly greater, so among equal gaps the one at the lowest b* is used.
        if (gap > largestGap) {
            largestGap = gap;
            splitAfter = k;
        }
    }
    const std::size_t lowerCount = splitAfter + 1;
    // Means of -3, -2, 2.5 and 3 have their largest gap, 4.5, after the second, which just reaches
    // dualGapB and leaves two on each side. A lone outlier fails the count and everything stays
    // one set.
    if (largestGap >= dualGapB && lowerCount >= 2 && ordered.size() - lowerCount >= 2) {
        std::vector<std::size_t> cooler(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(lowerCount));
        std::vector<std::size_t> warmer(ordered.begin() + static_cast<std::ptrdiff_t>(lowerCount), ordered.end());
        // Back to channel order, because byDensityRange settles ties by the order it receives.
        std::sort(cooler.begin(), cooler.end());
        std::sort(warmer.begin(), warmer.end());
        return {cooler, warmer};
    }
    return {neutralIndices};
}

void InkChannelClassifier::classifyByHue(const InkChannelList& channels) {
    const std::size_t count = channels.size();
    std::vector<Family> families(count, Family::neutral);
    std::vector<double> meanB(count, 0.0);
    for (std::size_t c = 0; c < count; ++c) {
        const auto& samples = channels[c]->measurements;
        // A strip without samples keeps the defaults, neutral with a mean b* of 0.
        if (samples.empty()) continue;
        const auto colour = mostSaturated(samples);
        const std::size_t half = samples.size() / 2;
        double sum = 0;
        std::size_t n = 0;
        // Averages the samples after the middle one: for 21 samples, indices 11...20. Strips of
        // one or two samples have none there and fall back to the b* of the most saturated sample.
        for (std::size_t i = half + 1; i < samples.size(); ++i, ++n) sum += samples[i].b;
        meanB[c] = n > 0 ? sum / static_cast<double>(n) : colour.b;
        families[c] = familyOf(colour);
    }
    classifications.assign(count, Result{});

    std::array<std::vector<std::size_t>, 4> members;
    for (std::size_t c = 0; c < count; ++c) members[static_cast<std::size_t>(families[c])].push_back(c);

    const auto graySets = splitGraySets(members[static_cast<std::size_t>(Family::neutral)], meanB);
    if (graySets.size() == 2) detectedInkset = InksetType::Dual;
    for (std::size_t set = 0; set < graySets.size(); ++set) {
        // Ranking restarts for each set, so with two gray sets both have a strip named "Black".
        const auto ordered = byDensityRange(graySets[set], channels);
        for (std::size_t k = 0; k < ordered.size(); ++k)
            classifications[ordered[k]] = {lightNamed(k, "Black"),
                                           set == 0 ? CurveType::GrayCurve1 : CurveType::GrayCurve2};
    }

    const std::array<std::pair<Family, const char*>, 3> toners = {
        {{Family::cyan, "Cyan"}, {Family::magenta, "Magenta"}, {Family::yellow, "Yellow"}}};
    const std::array<CurveType, 3> tonerCurves = {CurveType::TonerCurve1, CurveType::TonerCurve2,
                                                  CurveType::TonerCurve3};
    std::size_t nextToner = 0;
    for (const auto& [family, base] : toners) {
        const auto& indices = members[static_cast<std::size_t>(family)];
        // An absent family uses up no curve: with magenta and yellow alone, magenta feeds
        // TonerCurve1 and yellow TonerCurve2.
        if (indices.empty()) continue;
        const auto ordered = byDensityRange(indices, channels);
        for (std::size_t k = 0; k < ordered.size(); ++k)
            classifications[ordered[k]] = {lightNamed(k, base), tonerCurves[nextToner]};
        ++nextToner;
    }
}

}  // namespace palomir
