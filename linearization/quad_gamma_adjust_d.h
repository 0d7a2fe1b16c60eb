#pragma once

#include <optional>
#include <vector>

namespace palomir {

// Redistributes curves along the input axis by a gamma, by reading them at the levels of
// a gamma ramp.
class QuadGammaAdjustD {
public:
    using Curves = std::vector<std::vector<double>>;

    std::optional<Curves> output;
    Curves inputValues;
    double gammaAdjustment = 1.0;
    bool dn = false;
    std::vector<double> ramp;  // normalised input axis, 0...1

    // Leaves output absent for an empty curve set (callers then use their input).
    void applyGamma();
    std::vector<double> gammaRamp() const;
};

// Raises ink curves progressively toward the dark end.
class MainBoost {
public:
    using Curves = std::vector<std::vector<double>>;

    explicit MainBoost(Curves inputInksArray);

    Curves inputInksArray;
    std::optional<Curves> output;
    double boostedInkLimitPercent = 0;
    double boost = 0;
    double boostGammaAdj = 0;
    double boostCalc = 0;
    std::vector<double> boostStepArray;
    std::vector<double> originalValueArray;
    std::vector<double> inkSumBoost;
    std::vector<double> LGammaAdjusted256Array;
    std::vector<double> inkSumBoostStep1;

    // Refuses (output left as it was) an empty curve set, an index outside it, or index 3
    // on fewer than four channels.
    void boostChannels(const std::vector<int>& channels, double by);
    void computeBoostCurve();
    Curves applyBoost() const;

private:
    std::vector<double> boosted(const std::vector<double>& curve) const;
};

}  // namespace palomir
