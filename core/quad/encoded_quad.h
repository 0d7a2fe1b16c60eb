#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/quad/fit_quad_channels.h"

namespace palomir {

using QuadCurveSet = std::vector<std::vector<double>>;

// What the encoders read of a multi-component profile. The profiles library builds
// it from its PLM_Profile; tests build it directly.
struct EncodableInkComponent {
    std::string name;
    std::optional<QuadCurveSet> curveArray;
};

struct EncodableProfile {
    std::optional<std::string> profileName;
    std::optional<std::vector<std::string>> inkList;
    std::optional<int> printerModelCode;
    std::vector<EncodableInkComponent> inkComponents;  // in profile order
};

enum class nSteps { n21, n51, n8, n11 };

// Input levels sampled by the encoders. They are the levels printed on existing charts,
// so they are kept as they are rather than computed.
inline constexpr std::array<int, 51> encodedQuadLut51 = {
    0,   5,   10,  15,  20,  26,  31,  36,  41,  46,  51,  56,  61,  66,  71,  77,  82,
    87,  92,  97,  102, 107, 112, 117, 122, 128, 133, 138, 143, 148, 153, 158, 163, 168,
    173, 179, 184, 189, 194, 199, 204, 209, 214, 219, 224, 230, 235, 240, 245, 250, 255};
inline constexpr std::array<int, 21> encodedQuadLut21 = {0,   13,  26,  39,  51,  64,  77,  90,  102, 115, 128,
                                                         141, 153, 166, 179, 192, 204, 217, 231, 243, 255};
inline constexpr std::array<int, 7> encodedQuadLut8 = {32, 64, 99, 128, 160, 192, 224};
inline constexpr std::array<int, 11> encodedQuadLut11 = {0, 26, 51, 77, 103, 128, 154, 179, 204, 230, 255};
inline constexpr std::array<int, 10> encodedQuadLut11noWhite = {26, 51, 77, 103, 128, 154, 179, 204, 230, 255};

// The ink predictor's 34 blends of components 1 to 4 (K, C, M, Y fractions). The
// decimal fractions are the printed chart's own; rows 26 to 28 sum to 0.99.
inline constexpr std::array<std::array<double, 4>, 34> inkPredictorCombinations = {{
    {0.75, 0.25, 0, 0},    {0.75, 0, 0.25, 0},    {0.75, 0, 0, 0.25},    {0.5, 0.25, 0.25, 0}, {0.5, 0, 0.25, 0.25},
    {0.5, 0.5, 0, 0},      {0.5, 0, 0.5, 0},      {0.5, 0, 0, 0.5},      {0.25, 0.75, 0, 0},   {0.25, 0, 0.75, 0},
    {0.25, 0, 0, 0.75},    {0.25, 0.5, 0.25, 0},  {0.25, 0, 0.25, 0.5},  {0.25, 0, 0.5, 0.25}, {0.25, 0.25, 0.5, 0},
    {0, 0.5, 0.5, 0},      {0, 0, 0.5, 0.5},      {0, 0.75, 0.25, 0},    {0, 0.25, 0.75, 0},   {0, 0.66, 0.33, 0},
    {0, 0.33, 0.66, 0},    {0, 0.85, 0.15, 0},    {0, 0.15, 0.85, 0},    {0, 0, 0.33, 0.66},   {0, 0, 0.66, 0.33},
    {0.33, 0.33, 0.33, 0}, {0.33, 0, 0.33, 0.33}, {0.33, 0.33, 0, 0.33}, {0.5, 0.25, 0, 0.25}, {0.25, 0.5, 0, 0.25},
    {0.25, 0.25, 0, 0.5},  {0, 0.5, 0, 0.5},      {0, 0.25, 0, 0.75},    {0, 0.75, 0, 0.25},
}};

// The header line for a profile without a printer model code: the header of the ink
// set its markers fit in order, with each channel taken over all components.
std::optional<std::string> encodedQuadHeader(const std::optional<std::vector<std::string>>& inkList,
                                             const std::vector<QuadCurveSet>& components);

// The marker lines and channels an encoded quad is written with, so that its channel
// blocks are those its header line names. A marker list in the header's order is kept
// as it stands; any other list is laid out as the header's ink set, each channel in the
// place of its ink and empty curves for inks the profile lacks. Throws QuadCurveProblem
// when a channel with ink has no place in the header's set or the markers cannot be
// read as inks.
FittedQuadChannels encodedQuadChannels(const std::string& headerBlock, const std::vector<std::string>& markers,
                                       const QuadCurveSet& channels);

// The markers an encoded quad of a profile is written with: its ink list, or, for a profile
// without one, the inks the header line names for the channels that hold values, in the
// header's order (channels taken in their places, as QuadToneRIP reads them). Empty when
// neither is there.
std::vector<std::string> encodedQuadMarkers(const std::string& headerBlock,
                                            const std::optional<std::vector<std::string>>& inkList,
                                            const QuadCurveSet& channels);

// Every component's curves sampled at 21 or 51 levels, laid side by side per channel.
class PLMtoQuadEncoder {
public:
    // nullopt when the profile cannot be encoded: no components, a component without
    // curves, or a sampled curve shorter than 256 values.
    static std::optional<PLMtoQuadEncoder> make(const EncodableProfile& profile, nSteps steps,
                                                std::optional<std::string> profileName);

    std::optional<QuadCurveSet> encodedQuad;
    std::optional<std::string> profileName;
    std::optional<std::string> QTRHeader;
    std::optional<std::vector<std::string>> inkList;
    std::vector<std::string> names;
    std::vector<QuadCurveSet> orgininals;
    std::vector<QuadCurveSet> subCurves;
    std::vector<std::string> headerInfo;
    static constexpr const std::array<int, 51>& lut51 = encodedQuadLut51;
    static constexpr const std::array<int, 21>& lut21 = encodedQuadLut21;

    QuadCurveSet encodeChannels() const;
    std::vector<QuadCurveSet> resampleSubCurves(nSteps steps);
    // Samples one component at the levels and rebuilds headerInfo for that step count.
    QuadCurveSet sampleCurves(const QuadCurveSet& curves, std::span<const int> lut);

private:
    PLMtoQuadEncoder() = default;
};

// Ramps of four components at 11 and 10 levels, then 34 fixed blends at 7 levels.
class InkPredictorEncoder {
public:
    // nullopt as for PLMtoQuadEncoder, and for fewer than four components, a component
    // of more than eight channels, or components 2 to 4 with fewer channels than the first.
    static std::optional<InkPredictorEncoder> make(const EncodableProfile& profile,
                                                   std::optional<std::string> profileName);

    std::optional<QuadCurveSet> encodedQuad;
    std::optional<std::string> profileName;
    std::optional<std::string> QTRHeader;
    std::optional<std::vector<std::string>> inkList;
    std::vector<std::string> names;
    std::vector<QuadCurveSet> originals;
    std::vector<QuadCurveSet> subCurves;
    std::vector<std::string> headerInfo;
    static constexpr const std::array<int, 51>& lut51 = encodedQuadLut51;
    static constexpr const std::array<int, 21>& lut21 = encodedQuadLut21;
    static constexpr const std::array<int, 7>& lut8 = encodedQuadLut8;
    static constexpr const std::array<int, 11>& lut11 = encodedQuadLut11;
    static constexpr const std::array<int, 10>& lut11noWhite = encodedQuadLut11noWhite;
    static constexpr const std::array<std::array<double, 4>, 34>& inkCombinations = inkPredictorCombinations;

    // Eight channels: the ramps, then the blends.
    QuadCurveSet encode() const;
    std::vector<QuadCurveSet> resampleSubCurves(nSteps steps);
    QuadCurveSet sampleCurves(const QuadCurveSet& curves, std::span<const int> lut);

private:
    InkPredictorEncoder() = default;
};

}  // namespace palomir
