#pragma once

#include <optional>
#include <vector>

#include "imaging/gradient_map.h"
#include "platform/graphics/image.h"

namespace palomir {

// What the printer receives for a digital negative (grey, optionally mirrored, inverted,
// then shaped by a correction curve) or for a positive through a curve. Curves are output
// percentages 0...100, the first for the darkest input. Stateless; any thread.
class DigitalNegativeRenderer {
public:
    Image grayscale(const Image& image) const { return luminanceImage(image); }
    Image invert(const Image& image) const { return palomir::invert(image); }
    // An empty curve returns the input; otherwise 16-bit, grey for a grey image.
    Image applyCurve(const Image& image, const std::vector<double>& curve) const;
    std::optional<Gradient16> curveGradientImage(const std::vector<double>& curve) const {
        return curveGradient(curve);
    }
    Image renderNegative(const Image& image, bool mirrored, const std::optional<std::vector<double>>& curve) const;
    Image renderPositive(const Image& image, bool mirrored, const std::optional<std::vector<double>>& curve) const;

private:
    Image render(const Image& image, bool mirrored, const std::optional<std::vector<double>>& curve,
                 bool inverted) const;
};

}  // namespace palomir
