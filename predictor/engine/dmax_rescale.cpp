/*
 * Finds where the black curve reaches its final value and resamples curves and mix schedules along
 * a scaled input axis. dmaxInputFraction picks the black channel by ink name and returns the start
 * of the flat top as a fraction of the input range. Used as the scale, that fraction makes input
 * 255 read the point where the flat top begins. stretchCurves and resampleSchedule use the same
 * position formula, so results made with one scale stay aligned.
 */
#include "predictor/engine/dmax_rescale.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// The search resumes at the erased position, where the following text now stands. The text to
// remove must not be empty, or the loop would never end.
void removeAll(std::string& text, const std::string& what) {
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
}

// "Curve" is matched with its capital, so it is removed before lower-casing, and trimming comes
// after it: "K Curve" becomes "K " and then "k".
std::string normalizedInkName(std::string name) {
    removeAll(name, "#");
    removeAll(name, "Curve");
    return asciiLowerCased(trimAscii(name, kAsciiBlanks));
}

// A curve value as the quad file would hold it: rounded half away from zero, capped at
// 65535. Negative values stay negative so they never equal a real top value.
double quadValue(double v) { return std::min(std::round(v), 65535.0); }

}  // namespace

std::size_t blackChannelIndex(const std::vector<std::string>& inkList, std::size_t channelCount) {
    std::vector<std::string> names;
    names.reserve(inkList.size());
    for (const auto& n : inkList) names.push_back(normalizedInkName(n));
    // The order here decides, not the order of the ink list: with PK first and MK second the
    // result is 1. A name found beyond the channel count is passed over for the next one.
    for (const char* wanted : {"mk", "k", "pk"}) {
        auto it = std::find(names.begin(), names.end(), wanted);
        if (it == names.end()) continue;
        const auto index = static_cast<std::size_t>(it - names.begin());
        if (index < channelCount) return index;
    }
    return 0;
}

std::optional<double> dmaxInputFraction(const std::vector<std::vector<double>>& curves,
                                        const std::vector<std::string>& inkList) {
    if (curves.empty()) return std::nullopt;
    const auto& ch = curves[blackChannelIndex(inkList, curves.size())];
    if (ch.size() != 256) return std::nullopt;
    const double top = std::clamp(std::round(ch[255]), 0.0, 65535.0);
    if (top == 0) return std::nullopt;
    for (int k = 254; k >= 0; --k) {
        if (quadValue(ch[static_cast<std::size_t>(k)]) == top) continue;
        // Input 254 already differs from the top, so there is no flat part to report.
        if (k == 254) return std::nullopt;
        // k is the last input below the flat part, so k + 1 starts it: with the top value held
        // from 200 to 255, the result is 200/255.
        return static_cast<double>(k + 1) / 255.0;
    }
    return std::nullopt;
}

std::vector<std::vector<double>> stretchCurves(const std::vector<std::vector<double>>& curves, double scale) {
    std::vector<std::vector<double>> out = curves;
    for (auto& ch : out) {
        if (ch.size() != 256) continue;
        // Reads from the untouched input, because ch is overwritten from the front while later
        // entries may still need the old values.
        const auto& old = curves[static_cast<std::size_t>(&ch - out.data())];
        for (std::size_t c = 0; c < 256; ++c) {
            const double p = static_cast<double>(c) * scale;
            const auto i = std::min<std::size_t>(static_cast<std::size_t>(p), 255);
            // At the end j equals i, the difference is 0 and positions past 255 repeat the last
            // value.
            const auto j = std::min<std::size_t>(i + 1, 255);
            ch[c] = old[i] + (old[j] - old[i]) * (p - static_cast<double>(i));
        }
    }
    return out;
}

std::pair<std::vector<BlendWeights>, std::vector<double>> resampleSchedule(const std::vector<BlendWeights>& weights,
                                                                           const std::vector<double>& inputValues,
                                                                           double scale) {
    if (weights.size() != 256 || inputValues.size() != 256) return {weights, inputValues};
    std::vector<BlendWeights> w(256);
    std::vector<double> v(256);
    for (std::size_t k = 0; k < 256; ++k) {
        const double p = static_cast<double>(k) * scale;
        const auto i = std::min<std::size_t>(static_cast<std::size_t>(p), 255);
        const auto j = std::min<std::size_t>(i + 1, 255);
        const double f = p - static_cast<double>(i);
        const auto& a = weights[i];
        const auto& b = weights[j];
        // Normalized after blending because the input mixes need not add up to 1. A blend whose
        // sum is not above 0 becomes pure K.
        w[k] = BlendWeights(a.K + (b.K - a.K) * f, a.KC + (b.KC - a.KC) * f, a.KM + (b.KM - a.KM) * f,
                            a.KY + (b.KY - a.KY) * f)
                   .normalized();
        v[k] = inputValues[i] + (inputValues[j] - inputValues[i]) * f;
    }
    return {std::move(w), std::move(v)};
}

}  // namespace palomir
