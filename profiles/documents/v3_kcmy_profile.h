#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// One training point of the ink predictor: a chart patch's ink amounts and, once measured,
// its colour. As a k-d tree point it has the three coordinates L, a, b.
struct InkPredictorInput {
    int id = 0;
    std::vector<double> inkValues;
    std::optional<CIELab> lab;

    // Points are the same patch content whatever their id or measurement.
    friend bool operator==(const InkPredictorInput& l, const InkPredictorInput& r) {
        return l.inkValues == r.inkValues;
    }

    static constexpr std::size_t dimensions() { return 3; }
    // L, a, b of lab; only meaningful once lab is present.
    double coordinate(std::size_t index) const;
    double squaredDistance(const InkPredictorInput& other) const;

    // {"id", "inkValues", "lab"}, "lab" left out when absent.
    Json toJson() const;
    // nullopt for a missing or mistyped member.
    static std::optional<InkPredictorInput> fromJson(const nlohmann::json& json);
};

// The encoded colour-matching chart of a KCMY toning profile: the gray set and its three
// toned versions sampled into one 8-channel curve set of 256 patches. Channels are
// K, C, M, Y, LC, LM, LK, LLK. Field names are the ones the windows have always used.
class v3KCMYProfile {
public:
    using RampSet = std::vector<std::vector<double>>;  // 8 channels of 256 values

    // No model when a component has no curves, or a routed component (name starting with
    // b, c, m or y in any case) is not 8 channels of 256 values. A profile without
    // components gives a model without a chart.
    static std::optional<v3KCMYProfile> make(const PLM_Profile& profile);

    std::optional<RampSet> endcoded;
    std::optional<std::vector<InkPredictorInput>> predictorInputs;
    std::vector<std::string> names;
    std::vector<RampSet> orgininals;
    InkTypeDictionary inkTypeDictionary;
    RampSet K, kC, kM, kY, C, M, Y;

    static constexpr double step256 = 2.55;
    static constexpr std::array<int, 6> lut8 = {31, 63, 95, 127, 159, 191};
    static constexpr std::array<int, 10> lut11no0 = {25, 50, 76, 102, 127, 153, 178, 204, 229, 255};
    static constexpr std::array<int, 21> lut21 = {0,   12,  25,  38,  50,  63,  76,  89,  102, 114, 127,
                                                  140, 153, 165, 178, 191, 204, 216, 229, 242, 255};

    // The level of a percentage: trunc(percent × 2.55) in double, so 100 % is level 254.
    static int level(double percent);

    void assignRamps();
    RampSet encodeChart() const;
    std::vector<InkPredictorInput> makePredictorInputs(const RampSet& chart) const;

    struct DefaultRampSets {
        RampSet K, kC, kM, kY, C, M, Y;
    };
    // Built once, on first use.
    static const DefaultRampSets& defaultRampSets();

private:
    v3KCMYProfile() = default;
};

}  // namespace palomir
