/*
 * Reduces an image to sixteen representative colours by k-means clustering in Lab. The image is
 * scaled down to a sample budget, its opaque pixels are converted to Lab, and sixteen of them,
 * drawn with a seeded generator, become the first centres. Passes then assign samples to their
 * nearest centre and move each centre to the mean of its samples, until nothing changes or the
 * pass limit is reached. The centres are sorted by lightness and returned both as Lab and as sRGB.
 * Working state lives in local variables, so calls share nothing.
 */
#include "imaging/dominant_colors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "core/colour/colour_conversions.h"
#include "core/colour/colour_difference.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

namespace {

constexpr int kClusterCount = 16;
// A mean minimises squared Euclidean distance but not, in general, the CIE differences, so those
// passes need not settle by themselves and the limit ends them.
constexpr int kMaxPasses = 100;

// Uniform in 0...n−1 without modulo bias: draws below 2^64 mod n are redrawn.
std::uint64_t boundedDraw(std::mt19937_64& source, std::uint64_t n) {
    // Unsigned wrap-around makes 0 − n equal to 2^64 − n, whose remainder is 2^64 mod n. For n =
    // 10 that is 6, so draws 0 to 5 are rejected and the rest split evenly over ten results. n
    // must not be zero.
    std::uint64_t threshold = (0 - n) % n;
    for (;;) {
        std::uint64_t x = source();
        if (x >= threshold) return x % n;
    }
}

// Results are only compared with one another under one accuracy, so low can leave out the square
// root. The sample goes first and the centre second; CIE94 is not symmetric in general, so
// swapping them can change the grouping.
float difference(GroupingAccuracy accuracy, float3 sample, float3 centre) {
    switch (accuracy) {
    case GroupingAccuracy::low: {
        float dl = sample.x - centre.x, da = sample.y - centre.y, db = sample.z - centre.z;
        return dl * dl + da * da + db * db;
    }
    case GroupingAccuracy::medium: return deltaE94(sample, centre, 0.045f, 0.015f, 1.0f, 1.0f, 1.0f);
    case GroupingAccuracy::high: return deltaE2000(sample, centre, 1.0f, 1.0f, 1.0f);
    }
    return 0.0f;
}

// This conversion (its own matrix and 6/29 threshold) is the one the palettes were always
// shown with; the shared xyzToSRGB differs in the last digits, so it is kept here.
std::array<double, 3> paletteColour(float3 lab) {
    // Reverses the Lab formulas to XYZ relative to a D50 white, then applies the matrix and the
    // sRGB curve. Lab (100, 0, 0) gives fy = 1 and XYZ (0.9642, 1, 0.8249), which comes out as
    // about 1, 1, 1.
    float fy = (lab.x + 16.0f) / 116.0f;
    float fx = fy + lab.y / 500.0f;
    float fz = fy - lab.z / 200.0f;
    auto f = [](float v) { return v > 0.20689656f ? v * v * v : (v - 4.0f / 29.0f) * 0.12841856f; };
    float X = f(fx) * 96.42f / 100.0f;
    float Y = f(fy) * 100.0f / 100.0f;
    float Z = f(fz) * 82.49f / 100.0f;
    float r = 3.1338561f * X - 1.6168667f * Y - 0.4906146f * Z;
    float g = -0.9787684f * X + 1.9161415f * Y + 0.0334540f * Z;
    float b = 0.0719453f * X - 0.2289914f * Y + 1.4052427f * Z;
    // Negative values take the linear branch, so pow never sees a negative base, and colours
    // outside sRGB stay outside 0...1.
    auto compand = [](float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f; };
    return {compand(r), compand(g), compand(b)};
}

}  // namespace

SampleDimensions sampleDimensions(int budget, int width, int height) {
    if (budget < 1 || width < 1 || height < 1) return {0, 0};
    // The product is formed in 64 bits because the area of a large image can overflow an int.
    if (static_cast<long long>(width) * height <= budget) return {width, height};
    // Keeps the aspect ratio while the area equals the budget. A very long image can lose a side
    // to truncation: 100000 × 10 at 1000 gives 3162 × 0, which the caller treats as nothing to
    // sample.
    float s = std::sqrt((static_cast<float>(width) / static_cast<float>(height)) * static_cast<float>(budget));
    float t = static_cast<float>(budget) / s;
    return {static_cast<int>(s), static_cast<int>(t)};
}

std::vector<float3> randomSamples(int count, std::uint64_t seed, const std::vector<float3>& samples) {
    // The loop below ends only if there are at least count distinct indices, which this check
    // ensures. The sign is tested first because a negative count would turn huge in the cast.
    if (count < 0 || samples.size() < static_cast<std::size_t>(count)) return {};
    std::mt19937_64 source(seed);
    std::vector<std::uint64_t> picked;
    std::unordered_set<std::uint64_t> seen;
    while (picked.size() < static_cast<std::size_t>(count)) {
        std::uint64_t index = boundedDraw(source, samples.size());
        if (seen.insert(index).second) picked.push_back(index);
    }
    std::vector<float3> out;
    out.reserve(picked.size());
    for (std::uint64_t i : picked) out.push_back(samples[i]);
    return out;
}

DominantColors extractDominantColors(const Image& image, int sampleBudget, GroupingAccuracy accuracy,
                                     std::uint64_t seed, bool cacheConversions) {
    DominantColors result;
    SampleDimensions size = sampleDimensions(sampleBudget, image.width(), image.height());
    if (size.width < 1 || size.height < 1) return result;
    Bitmap pixels;
    try {
        Image sampled = (size.width == image.width() && size.height == image.height())
                            ? image
                            : resizeExact(image, size.width, size.height, ResizeKernel::linear);
        pixels = render(sampled, BitmapFormat::RGBA8Premultiplied);
    } catch (const ImageError&) {
        return result;
    }

    std::vector<float3> samples;
    std::unordered_map<RGBAPixel, float3, RGBAPixelHash> cache;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = row + x * 4;
            // At full alpha the premultiplied values equal the plain colour, so no division is
            // needed.
            if (p[3] != 255) continue;
            RGBAPixel pixel{p[0], p[1], p[2], 255};
            auto convert = [&] { return srgbToLab(float3{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f}); };
            // The cache changes the amount of work, not the result, since both branches use the
            // same conversion.
            if (cacheConversions) {
                auto it = cache.find(pixel);
                if (it == cache.end()) it = cache.emplace(pixel, convert()).first;
                samples.push_back(it->second);
            } else {
                samples.push_back(convert());
            }
        }
    }
    if (samples.size() < static_cast<std::size_t>(kClusterCount)) return result;

    std::vector<float3> centres = randomSamples(kClusterCount, seed, samples);
    // −1 matches no cluster, so the first pass counts each sample as changed and cannot be taken
    // for settled.
    std::vector<int> membership(samples.size(), -1);
    std::array<int, kClusterCount> counts{};
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        std::array<float3, kClusterCount> sums{};
        counts.fill(0);
        float changed = 0.0f;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            float best = std::numeric_limits<float>::infinity();
            int chosen = 0;
            for (int c = 0; c < kClusterCount; ++c) {
                float d = difference(accuracy, samples[s], centres[c]);
                // Strictly less, so a tie stays with the lower index.
                if (d < best) {
                    best = d;
                    chosen = c;
                }
            }
            if (chosen != membership[s]) {
                changed += 1.0f;
                membership[s] = chosen;
            }
            counts[chosen] += 1;
            sums[chosen].x += samples[s].x;
            sums[chosen].y += samples[s].y;
            sums[chosen].z += samples[s].z;
        }
        for (int c = 0; c < kClusterCount; ++c) {
            // An empty cluster keeps its old centre, which avoids a division by zero and lets it
            // win samples in a later pass.
            if (counts[c] < 1) continue;
            float n = static_cast<float>(counts[c]);
            centres[c] = float3{sums[c].x / n, sums[c].y / n, sums[c].z / n};
        }
        // Settled: a pass in which no sample moved leaves every centre where it is.
        if (std::fabs(changed - 0.0f) < 0.0001f) break;
    }

    std::vector<Cluster<float3>> clusters;
    for (int c = 0; c < kClusterCount; ++c) clusters.push_back({centres[c], counts[c]});
    // The sort is stable so that centres of equal lightness stay in cluster order and the output
    // is repeatable.
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const Cluster<float3>& l, const Cluster<float3>& r) { return l.centroid.x > r.centroid.x; });
    for (const auto& cluster : clusters) {
        result.labs.push_back({cluster.centroid.x, cluster.centroid.y, cluster.centroid.z});
        result.colors.push_back(paletteColour(cluster.centroid));
    }
    return result;
}

}  // namespace palomir
