/*
 * Turns the filled component slots and their percentage arrays into results that blend() refreshes
 * in a fixed order: ink curves, then the Lab preview, then the notes. Each step reads the slots
 * and percentages afresh rather than the previous step's output, so when the curves are refused
 * the preview and notes are still rebuilt. makeOutputQuadFile() only packs up what is already
 * there, so the notes have to be current before it is called.
 */
#include "curves/v2_curve_blending_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "core/printers/ink_list.h"

namespace palomir {

namespace {

constexpr std::size_t kLevels = 256;
constexpr std::size_t kSteps = 21;

// std::to_chars ignores the C locale, so the decimal mark stays a point even where printf would
// write a comma. A number too long for the 64-byte buffer comes back as "nan".
std::string fixedOneDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc()) return "nan";
    return std::string(buffer, result.ptr);
}

// Levels past the end count as weight 0, so a short percentage array fades out instead of being
// read out of bounds.
double percentAt(const std::vector<double>& percent, std::size_t level) {
    return level < percent.size() ? percent[level] : 0.0;
}

}  // namespace

std::vector<double> v2CurveBlendingModel::stepWeights(const std::vector<double>& percent) {
    std::vector<double> weights(kSteps);
    // The level is truncated, not rounded: step 1 gives 12.75 and reads level 12, step 10 gives
    // 127.5 and reads 127, step 20 reads 255.
    for (std::size_t s = 0; s < kSteps; ++s)
        weights[s] = percentAt(percent, static_cast<std::size_t>(static_cast<double>(s) / 20.0 * 255.0));
    return weights;
}

void v2CurveBlendingModel::blend() {
    blendError.reset();
    // With every slot empty the results become present but empty, which differs from the nullopt
    // of a refused blend. The return comes before makeBlendNotes(), so the previous notes stay.
    if (!component1 && !component2 && !component3) {
        blendedQuad = Curves{};
        blendedLab = std::vector<CIELab>{};
        return;
    }
    blendedQuad = blendCurves();
    blendLabValues();
    makeBlendNotes();
}

// Checks every component before summing, so no partial result is built. It sets blendError but
// does not clear it; blend() does that beforehand.
std::optional<v2CurveBlendingModel::Curves> v2CurveBlendingModel::blendCurves() {
    // Borrowed pointers into the slots and percentage members, valid only while this call leaves
    // those alone.
    struct Pair {
        const Curves* curves;
        const std::vector<double>* percent;
    };
    std::vector<Pair> pairs;
    const std::array<std::pair<const std::shared_ptr<PLM_InkComponent>*, const std::vector<double>*>, 3> slots = {
        {{&component1, &c1Percent}, {&component2, &c2Percent}, {&component3, &c3Percent}}};
    // Each component travels with its own slot's percentages, so skipping an empty slot 2 does not
    // shift slot 3 onto c2Percent.
    for (const auto& [component, percent] : slots)
        if (*component && (*component)->curveArray) pairs.push_back({&*(*component)->curveArray, percent});
    if (pairs.empty()) return std::nullopt;

    const std::size_t channels = pairs.front().curves->size();
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const std::size_t count = pairs[p].curves->size();
        if (count != channels) {
            blendError = "Component channel count mismatch:\nComponent 1 has " + std::to_string(channels) +
                         " channels\nComponent " + std::to_string(p + 1) + " has " + std::to_string(count) +
                         " channels\nAll components must have the same number of ink channels.";
            return std::nullopt;
        }
    }
    // Component curves come from files that are not length-checked when read; a short
    // channel must not be read past its end.
    for (std::size_t p = 0; p < pairs.size(); ++p)
        for (const auto& curve : *pairs[p].curves)
            if (curve.size() != kLevels) {
                blendError = "Component curve length mismatch:\nComponent " + std::to_string(p + 1) +
                             " has a channel with " + std::to_string(curve.size()) +
                             " values\nEvery ink channel must have 256 values.";
                return std::nullopt;
            }

    Curves out(channels, std::vector<double>(kLevels, 0.0));
    for (std::size_t j = 0; j < channels; ++j) {
        double* target = out[j].data();
        for (const auto& pair : pairs) {
            const double* curve = (*pair.curves)[j].data();
            const auto& percent = *pair.percent;
            // A percentage array shorter than 256 adds nothing beyond its end, and a longer one is
            // cut off.
            const std::size_t usable = std::min(kLevels, percent.size());
            for (std::size_t i = 0; i < usable; ++i) target[i] += percent[i] * curve[i];
        }
        // Clamping waits until all components are summed, so a negative value in one can offset
        // another: -4000 + 6000 gives 2000, while 40000 + 40000 is capped at 65535.
        for (std::size_t i = 0; i < kLevels; ++i) target[i] = std::clamp(target[i], 0.0, 65535.0);
    }
    return out;
}

void v2CurveBlendingModel::blendLabValues() {
    std::vector<const PLM_InkComponent*> used;
    // The highest filled slot decides how many are read. A gap below it enters the list as a null
    // pointer, which the next loop turns into an empty preview.
    if (component3)
        used = {component1.get(), component2.get(), component3.get()};
    else if (component2)
        used = {component1.get(), component2.get()};
    else
        used = {component1.get()};
    for (const auto* component : used)
        if (!component || !component->labArray || component->labArray->size() < kSteps) {
            blendedLab = std::vector<CIELab>{};
            return;
        }

    // used starts at slot 1 and keeps gaps, so index k means the same slot in used and in weights.
    const std::array<std::vector<double>, 3> weights = {stepWeights(c1Percent), stepWeights(c2Percent),
                                                        stepWeights(c3Percent)};
    std::vector<CIELab> result(kSteps);
    for (std::size_t s = 0; s < kSteps; ++s) {
        // A lone component's Lab values are copied as they are; c1Percent does not scale them.
        if (used.size() == 1) {
            result[s] = (*used[0]->labArray)[s];
            continue;
        }
        // A plain weighted sum, never divided by the total weight: L 40 and 80 at weights 0.5 and
        // 0.5 give 60.
        if (!additiveMode) {
            CIELab sum(0, 0, 0);
            for (std::size_t k = 0; k < used.size(); ++k) {
                const CIELab& lab = (*used[k]->labArray)[s];
                sum.L += weights[k][s] * lab.L;
                sum.a += weights[k][s] * lab.a;
                sum.b += weights[k][s] * lab.b;
            }
            result[s] = sum;
            continue;
        }
        double D = 0, weightedA = 0, weightedB = 0, plainA = 0, plainB = 0;
        for (std::size_t k = 0; k < used.size(); ++k) {
            const CIELab& lab = (*used[k]->labArray)[s];
            // Y runs from 0 to 100 here. L 50 gives about 18.42, a density of 0.735; the floor of
            // 0.001 keeps the logarithm finite and caps density at 5.
            const double Y = lab.L > 8 ? std::pow((lab.L + 16) / 116, 3) * 100 : lab.L * 100 / 903.3;
            const double Dk = -std::log10(std::max(0.001, Y) / 100);
            const double w = weights[k][s];
            // Adding densities multiplies reflectances: two components of L 50 at full weight
            // reach density 1.469, which is L 21.5 or so. The a and b values are weighted by
            // density too, so the darker component pulls the hue harder.
            D += w * Dk;
            weightedA += w * Dk * lab.a;
            weightedB += w * Dk * lab.b;
            plainA += w * lab.a;
            plainB += w * lab.b;
        }
        // This Y runs from 0 to 1, unlike the one in the loop above, hence the different
        // threshold.
        const double Y = std::pow(10.0, -D);
        const double L = Y > 0.008856 ? 116 * std::cbrt(Y) - 16 : 903.3 * Y;
        // Zero weights or pure white leave D at 0, where dividing would fail, so the plain
        // weighted sums are used.
        result[s] = D > 0 ? CIELab(L, weightedA / D, weightedB / D) : CIELab(L, plainA, plainB);
    }
    blendedLab = std::move(result);
}

void v2CurveBlendingModel::makeBlendNotes() {
    std::string names;
    for (const auto* component : {component1.get(), component2.get(), component3.get()}) {
        if (!component) continue;
        if (!names.empty()) names += ", ";
        names += component->name;
    }
    std::string entries;
    // The label is truncated: level 64 / 2.55 = 25.1 prints as 25%. The ratios are raw weights, so
    // 1.0 means full strength, and all three slots are listed even when empty.
    for (const std::size_t level : {0, 64, 128, 192, 255}) {
        if (!entries.empty()) entries += ", ";
        entries += std::to_string(static_cast<int>(static_cast<double>(level) / 2.55)) +
                   "%: " + fixedOneDecimal(percentAt(c1Percent, level)) + ":" +
                   fixedOneDecimal(percentAt(c2Percent, level)) + ":" + fixedOneDecimal(percentAt(c3Percent, level));
    }
    blendNotes = "# Blend of " + names + "\n# Blend percentages (C1:C2:C3) at " + entries +
                 (additiveMode ? "\n# Blend Mode: Additive" : "\n# Blend Mode: Balanced");
}

std::shared_ptr<QuadDataFile> v2CurveBlendingModel::makeOutputQuadFile() const {
    auto file = std::make_shared<QuadDataFile>();
    file->inkList = inkList;
    const std::string header = InkList().headerInfo(inkList);
    file->printerInfo = header;
    file->quadHeaders = header;
    file->quadNotes = blendNotes;
    return file;
}

}  // namespace palomir
