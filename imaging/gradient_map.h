#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

// A one-row gradient of 16-bit RGB colours; entry 0 is looked up by black.
struct Gradient16 {
    std::vector<std::array<std::uint16_t, 3>> colors;
    int width() const { return static_cast<int>(colors.size()); }
};

// Linear resampling of a ramp to count entries; a count below 2 or a ramp of fewer than
// 2 entries comes back unchanged.
std::vector<CIELab> resampleLabRamp(const std::vector<CIELab>& ramp, int count);
// Companded sRGB of each entry, unclamped, alpha 1.
std::vector<ARGB_f> labRampToARGB(const std::vector<CIELab>& ramp);
// The soft-proof gradient of a ramp in any order: 256 steps, darkest first.
std::vector<ARGB_f> gradientColors(const std::vector<CIELab>& ramp);
// Each component clamped to 0...1 and quantised to 16 bits (alpha ignored); nothing when empty.
std::optional<Gradient16> makeGradient(const std::vector<ARGB_f>& colors);
// Grey gradient of a curve of output percentages; nothing when empty.
std::optional<Gradient16> curveGradient(const std::vector<double>& curve);

// The lookup of every input level of the image's depth through the gradient (one entry
// per level, `bands` values each: 3 for colour, 1 for a grey gradient's first channel),
// interpolating linearly between gradient entries.
std::vector<std::uint16_t> gradientLookupTable(const Gradient16& gradient, int levels, int bands);
// Maps a grey image through a gradient (a grey gradient maps the bands of a colour image
// alike): 16-bit output, alpha kept.
Image mapThroughGradient(const Image& image, const Gradient16& gradient, bool grey);

// Rec. 709 luminance of the encoded values as one band; a one-band image passes unchanged.
Image luminanceImage(const Image& image);

// Simulates a print: every grey level of the image becomes a colour of a Lab ramp.
class QorGradientMapFilter {
public:
    static constexpr int gradientResolution = 256;

    std::optional<Image> inputImage;
    std::optional<Image> outputImage;

    const std::optional<std::vector<CIELab>>& inputLabArray() const { return inputLabArray_; }
    // Set after inputImage: maps the image through the ramp (nothing happens without an
    // image or with an empty ramp).
    void setInputLabArray(std::optional<std::vector<CIELab>> ramp);

    // Maps the luminance of the image through the colours; without a gradient (no colours)
    // outputImage keeps its value.
    void apply(const std::vector<ARGB_f>& colors, const Image& image);
    static std::optional<Gradient16> makeGradientImage(const std::vector<ARGB_f>& colors) {
        return makeGradient(colors);
    }
    static Image grayscale(const Image& image) { return luminanceImage(image); }

private:
    std::optional<std::vector<CIELab>> inputLabArray_;
};

// A print proof: the image mapped by the filter (which keeps it as its input and output)
// through the gradient of the ramp; none for an empty ramp or when the filter gives none.
std::optional<Image> proofImage(QorGradientMapFilter& filter, const Image& image, const std::vector<CIELab>& ramp);
// The proof rendered to 8-bit sRGB.
std::optional<Bitmap> renderProof(QorGradientMapFilter& filter, const Image& image, const std::vector<CIELab>& ramp);
// The full-size picture a preview saves: the proof through the ramp for mode 1 and above
// (with a filter of its own, so it may run off the main thread), the image itself for mode
// 0; none when the image cannot be rendered.
std::optional<Bitmap> renderProofForSave(const Image& image, int mode, const std::vector<CIELab>& ramp);

}  // namespace palomir
