#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/colour/float3.h"
#include "platform/graphics/image.h"

namespace palomir {

enum class GroupingAccuracy { low, medium, high };

struct DefaultParameterValues {
    static constexpr int sampleBudget = 1000;
    static constexpr GroupingAccuracy accuracy = GroupingAccuracy::medium;
    static constexpr std::uint64_t seed = 3571;
    static constexpr bool cacheConversions = false;
};

// One 8-bit pixel; alpha takes no part in equality or hashing.
struct RGBAPixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(const RGBAPixel& l, const RGBAPixel& r_) {
        return l.r == r_.r && l.g == r_.g && l.b == r_.b;
    }
};

struct RGBAPixelHash {
    std::size_t operator()(const RGBAPixel& p) const noexcept {
        return std::hash<std::uint32_t>()((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
    }
};

template <class T>
struct Cluster {
    T centroid;
    int size = 0;
};

struct SampleDimensions {
    int width = 0;
    int height = 0;
};

// The sampling bitmap's size for a budget (single precision, truncated): 4000 × 3000 at
// 1000 gives 36 × 27; an image within the budget keeps its size.
SampleDimensions sampleDimensions(int budget, int width, int height);

// count distinct indices into 0...n−1 drawn from a Mersenne Twister seeded with seed (our own
// unbiased bounded draw, so one seed gives one sequence on every standard library), as the
// samples at those indices in draw order. Fewer samples than count gives nothing.
std::vector<float3> randomSamples(int count, std::uint64_t seed, const std::vector<float3>& samples);

struct DominantColors {
    std::vector<std::array<double, 3>> colors;  // sRGB 0...1, unclamped
    std::vector<std::array<double, 3>> labs;    // L*, a*, b*
};

// Sixteen k-means centres of the image's opaque samples, lightest first; two empty lists
// when the image yields fewer than 16 samples.
DominantColors extractDominantColors(const Image& image, int sampleBudget, GroupingAccuracy accuracy,
                                     std::uint64_t seed, bool cacheConversions);

}  // namespace palomir
