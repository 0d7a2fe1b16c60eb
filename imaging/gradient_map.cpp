/*
 * Simulates a print by sending an image's luminance through colours taken from a Lab ramp. A ramp
 * is resampled in Lab, converted to sRGB, sorted by luminance and quantised, then expanded into a
 * table with one entry per input level, so the per-pixel work is a single lookup. The filter
 * object holds the latest input and output images, which the proof functions overwrite; the save
 * path uses a filter of its own.
 */
#include "imaging/gradient_map.h"

#include <algorithm>
#include <cmath>

#include "core/colour/colour_conversions.h"
#include "imaging/ordering.h"

namespace palomir {

namespace {

std::uint16_t quantised(double v) {
    // NaN is caught first because std::clamp would pass it on and its conversion to an integer is
    // undefined. Halves round up: 0.5 gives 32767.5, stored as 32768.
    double clamped = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
    return static_cast<std::uint16_t>(std::floor(clamped * 65535.0 + 0.5));
}

}  // namespace

std::vector<CIELab> resampleLabRamp(const std::vector<CIELab>& ramp, int count) {
    if (count < 2 || ramp.size() < 2) return ramp;
    std::vector<CIELab> out;
    out.reserve(static_cast<std::size_t>(count));
    double n = static_cast<double>(ramp.size());
    for (int i = 0; i < count; ++i) {
        // Both ends are hit exactly: i = 0 gives position 0 and i = count - 1 gives n - 1, where
        // k2 stays on the last entry. With 21 entries and 256 steps, i = 51 lands on entry 4.
        double p = static_cast<double>(i) / (count - 1) * (n - 1);
        std::size_t k = static_cast<std::size_t>(std::floor(p));
        std::size_t k2 = std::min(ramp.size() - 1, k + 1);
        double t = p - static_cast<double>(k);
        const CIELab& a = ramp[k];
        const CIELab& b = ramp[k2];
        out.emplace_back(a.L + t * (b.L - a.L), a.a + t * (b.a - a.a), a.b + t * (b.b - a.b));
    }
    return out;
}

std::vector<ARGB_f> labRampToARGB(const std::vector<CIELab>& ramp) {
    std::vector<ARGB_f> out;
    out.reserve(ramp.size());
    for (const CIELab& lab : ramp) {
        CIEXYZ xyz = labToXYZ(lab.L, lab.a, lab.b);
        auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
        out.push_back({1.0, rgb[0], rgb[1], rgb[2]});
    }
    return out;
}

std::vector<ARGB_f> gradientColors(const std::vector<CIELab>& ramp) {
    return sortByLuminance(labRampToARGB(resampleLabRamp(ramp, QorGradientMapFilter::gradientResolution)));
}

std::optional<Gradient16> makeGradient(const std::vector<ARGB_f>& colors) {
    // An empty gradient must not get further: gradientLookupTable would index it at -1.
    if (colors.empty()) return std::nullopt;
    Gradient16 gradient;
    gradient.colors.reserve(colors.size());
    for (const ARGB_f& c : colors) gradient.colors.push_back({quantised(c.r), quantised(c.g), quantised(c.b)});
    return gradient;
}

std::optional<Gradient16> curveGradient(const std::vector<double>& curve) {
    if (curve.empty()) return std::nullopt;
    Gradient16 gradient;
    gradient.colors.reserve(curve.size());
    for (double v : curve) {
        // A percentage of 50 becomes 32768 in the three channels; values outside 0 to 100 stick to
        // the ends.
        std::uint16_t q = quantised(v / 100.0);
        gradient.colors.push_back({q, q, q});
    }
    return gradient;
}

std::vector<std::uint16_t> gradientLookupTable(const Gradient16& gradient, int levels, int bands) {
    std::vector<std::uint16_t> lut(static_cast<std::size_t>(levels) * bands);
    int w = gradient.width();
    for (int k = 0; k < levels; ++k) {
        // A single level would divide by zero, so it reads the first colour.
        double v = levels > 1 ? static_cast<double>(k) / (levels - 1) : 0.0;
        double x = v * (w - 1);
        int i = std::min(static_cast<int>(std::floor(x)), w - 1);
        double f = x - i;
        int next = std::min(i + 1, w - 1);
        for (int c = 0; c < bands; ++c) {
            double a = gradient.colors[i][c];
            double b = gradient.colors[next][c];
            double out = std::floor(a + f * (b - a) + 0.5);
            // Bands of a level lie side by side: with 3 bands, level 2 and band 1 go to index 7.
            lut[static_cast<std::size_t>(k) * bands + c] = static_cast<std::uint16_t>(std::clamp(out, 0.0, 65535.0));
        }
    }
    return lut;
}

Image mapThroughGradient(const Image& image, const Gradient16& gradient, bool grey) {
    const int bands = grey ? 1 : 3;
    return mapThroughTable(image, gradientLookupTable(gradient, tableEntries(image), bands), bands);
}

Image luminanceImage(const Image& image) { return recombine(image, {{0.2126, 0.7152, 0.0722}}); }

void QorGradientMapFilter::setInputLabArray(std::optional<std::vector<CIELab>> ramp) {
    // The ramp is stored even when nothing is mapped; outputImage then keeps its earlier value.
    inputLabArray_ = std::move(ramp);
    if (!inputLabArray_ || inputLabArray_->empty() || !inputImage) return;
    apply(gradientColors(*inputLabArray_), *inputImage);
}

void QorGradientMapFilter::apply(const std::vector<ARGB_f>& colors, const Image& image) {
    auto gradient = makeGradient(colors);
    if (!gradient) return;
    outputImage = mapThroughGradient(luminanceImage(image), *gradient, false);
}

std::optional<Image> proofImage(QorGradientMapFilter& filter, const Image& image, const std::vector<CIELab>& ramp) {
    if (ramp.empty()) return std::nullopt;
    // Cleared first, so an apply that finds no gradient cannot hand back the previous proof.
    filter.outputImage.reset();
    filter.inputImage = image;
    filter.apply(gradientColors(ramp), image);
    return filter.outputImage;
}

std::optional<Bitmap> renderProof(QorGradientMapFilter& filter, const Image& image, const std::vector<CIELab>& ramp) {
    if (ramp.empty()) return std::nullopt;
    // Built before the filter is touched, so a failure leaves its images as they were.
    auto gradient = makeGradient(gradientColors(ramp));
    if (!gradient) return std::nullopt;
    // Straight to 8 bits in one lookup: the gradient's 16-bit levels as render() takes them
    // to 8 bits, so a full-size proof never holds a 16-bit copy.
    const Image luminance = luminanceImage(image);
    const auto levels = renderedLevels(gradientLookupTable(*gradient, tableEntries(luminance), 3));
    filter.inputImage = image;
    filter.outputImage = mapThroughTable(luminance, levels, 3);
    return render(*filter.outputImage, BitmapFormat::RGB8);
}

std::optional<Bitmap> renderProofForSave(const Image& image, int mode, const std::vector<CIELab>& ramp) {
    try {
        // The full-size source is read once, in order, by one decoder; the mapping after it
        // is light, so a few workers keep up with it, and each more would only hold buffers.
        constexpr int saveWorkers = 4;
        const Image source = withWorkerLimit(image, saveWorkers);
        // An empty ramp gives no picture here; it does not fall back to the plain image.
        if (mode >= 1) {
            QorGradientMapFilter filter;
            return renderProof(filter, source, ramp);
        }
        return render(source, BitmapFormat::RGB8);
    } catch (const ImageError&) {
        // Only ImageError turns into an empty result; other exceptions reach the caller.
        return std::nullopt;
    }
}

}  // namespace palomir
