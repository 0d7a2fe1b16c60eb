#pragma once

#include <vector>

#include "core/colour/cielab.h"
#include "predictor/engine/kcmy_simd_lab.h"

namespace palomir {

// The reference table of the encoded four-ink chart: one row per patch in chart order,
// [sample ID, input level %, K, C, M, Y]. Row 0 is the paper, rows 1...40 the four single
// inks at ten levels, rows 41...278 the 34 mixes of InkPredictorEncoder at seven levels.
// The sample IDs skip 41, as the printed charts do. Built from the encoder's own lists so
// the two cannot drift apart.
const std::vector<std::vector<double>>& kcmyEncodedReferenceTable();

// Measurement i pairs with table row i; measurements beyond the table are not paired.
std::vector<KCMYLabEncoded> pairMeasurements(const std::vector<CIELab>& measurements,
                                             const std::vector<std::vector<double>>& referenceTable);

// A measured encoded four-ink chart, paired with its patches.
class KCMYLabEncodedInkPredictorModel {
public:
    explicit KCMYLabEncodedInkPredictorModel(std::vector<CIELab> measurements);

    std::vector<KCMYLabEncoded> encodedInput;
    std::vector<CIELab> originalMeausurements;
    const std::vector<std::vector<double>>& endcodedReferenceLuts;
};

}  // namespace palomir
