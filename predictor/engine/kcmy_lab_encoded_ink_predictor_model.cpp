/*
 * Builds a 279-row reference table from the encoder's level and mix lists and joins it to a
 * measured chart by position. The table is made on first use and shared by every model. A model
 * keeps its measurements, then derives the paired points from them and the table, so measurements
 * must arrive in table order.
 */
#include "predictor/engine/kcmy_lab_encoded_ink_predictor_model.h"

#include <algorithm>
#include <cmath>

#include "core/quad/encoded_quad.h"

namespace palomir {

namespace {

// An encoder level (of 255) as the chart's percentage, rounded to two decimals.
double percentOfLevel(int level) { return std::round(level / 255.0 * 100.0 * 100.0) / 100.0; }

std::vector<std::vector<double>> buildTable() {
    std::vector<std::vector<double>> rows;
    rows.reserve(279);
    // The paper carries a K of 1 at an input of 0%, so it reads as the zero step of the K ramp.
    rows.push_back({0, 0, 1, 0, 0, 0});
    for (int ink = 0; ink < 4; ++ink)
        for (int level : InkPredictorEncoder::lut11noWhite) {
            std::vector<double> row{static_cast<double>(rows.size()), percentOfLevel(level), 0, 0, 0, 0};
            row[static_cast<std::size_t>(2 + ink)] = 1;
            rows.push_back(std::move(row));
        }
    for (const auto& mix : InkPredictorEncoder::inkCombinations)
        for (int level : InkPredictorEncoder::lut8)
            rows.push_back(
                {static_cast<double>(rows.size() + 1), percentOfLevel(level), mix[0], mix[1], mix[2], mix[3]});
    return rows;
}

}  // namespace

const std::vector<std::vector<double>>& kcmyEncodedReferenceTable() {
    static const std::vector<std::vector<double>> table = buildTable();
    return table;
}

std::vector<KCMYLabEncoded> pairMeasurements(const std::vector<CIELab>& measurements,
                                             const std::vector<std::vector<double>>& referenceTable) {
    std::vector<KCMYLabEncoded> paired;
    const std::size_t n = std::min(measurements.size(), referenceTable.size());
    paired.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = referenceTable[i];
        // Stopping here, not skipping, keeps paired point i on measurement i.
        if (row.size() < 6) break;
        KCMYLabEncoded point;
        point.lab = measurements[i];
        point.inputValue = row[1];
        point.K = row[2];
        point.C = row[3];
        point.M = row[4];
        point.Y = row[5];
        paired.push_back(point);
    }
    return paired;
}

KCMYLabEncodedInkPredictorModel::KCMYLabEncodedInkPredictorModel(std::vector<CIELab> measurements)
    : originalMeausurements(std::move(measurements)), endcodedReferenceLuts(kcmyEncodedReferenceTable()) {
    // Pairing waits for the body because encodedInput is declared, and so initialised, before the
    // two members it reads.
    encodedInput = pairMeasurements(originalMeausurements, endcodedReferenceLuts);
}

}  // namespace palomir
