#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/printers/printer_models.h"
#include "curves/curve_type.h"
#include "curves/v2_ink_channel_settings.h"

namespace palomir {

// Decides for each measured ink strip which ink it is and which curve it feeds: hue
// families by the most saturated patch, neutral strips split into one or two gray sets by
// warmth, names by place in the family's order of tonal range.
class InkChannelClassifier {
public:
    struct Result {
        std::string name;
        CurveType curve = CurveType::NotUsed;
        friend bool operator==(const Result&, const Result&) = default;
    };

    static constexpr double neutralChroma = 16.0;
    static constexpr double dualGapB = 4.5;

    explicit InkChannelClassifier(const InkChannelList& channels);

    std::vector<Result> classifications;
    std::optional<InksetType> detectedInkset;

    // Most saturated sample at least neutralChroma with a hue in [45, 135).
    static bool isYellowFamily(const v2InkChannelSettings& channel);
    // One or two gray sets of channel indices; meanB is indexed by channel index.
    static std::vector<std::vector<std::size_t>> splitGraySets(const std::vector<std::size_t>& neutralIndices,
                                                               const std::vector<double>& meanB);

private:
    void classifyByHue(const InkChannelList& channels);
};

}  // namespace palomir
