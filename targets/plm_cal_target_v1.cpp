/*
 * Builds the reference description of a calibration target from the tables in the header: an 18 ×
 * 18 grid whose patches are listed ring first, then the inner 16 × 16 cells, then the rest of the
 * top row. buildReference takes ring cells from ringOrder and fills each patch through role,
 * percent, dv8 and sampleSquare. reference keeps one built copy for its callers.
 */
#include "targets/plm_cal_target_v1.h"

#include <cmath>

namespace palomir::PLMCalTargetV1 {

const std::vector<GridPosition>& ringOrder() {
    static const std::vector<GridPosition> order = [] {
        std::vector<GridPosition> cells;
        cells.reserve(52);
        cells.push_back({0, 0});
        for (int i = 1; i <= 17; ++i) cells.push_back({i, 0});
        for (int i = 18; i <= 34; ++i) cells.push_back({17, i - 17});
        // Index 35 is (16, 17) and 50 is (1, 17); the top-right corner follows separately as index
        // 51.
        for (int i = 35; i <= 50; ++i) cells.push_back({51 - i, 17});
        cells.push_back({0, 17});
        return cells;
    }();
    return order;
}

PLMCalibrationPatchRole role(int row, int col) {
    const bool edgeRow = row == 0 || row == 17;
    const bool edgeCol = col == 0 || col == 17;
    // Corners come first because they also satisfy the row and column tests below.
    if (edgeRow && edgeCol) return PLMCalibrationPatchRole::corner;
    if (row == 0) return PLMCalibrationPatchRole::ramp;
    if (row == 17 || edgeCol) return PLMCalibrationPatchRole::border;
    return PLMCalibrationPatchRole::center;
}

double percent(std::optional<int> ringIndex, int dv8) {
    if (ringIndex) return *ringIndex == 51 ? 0.0 : 2.0 * *ringIndex;
    // Device value 189 gives 1 − 189 / 255 = 0.258824, stored as 25.8824.
    return std::round((dv8 / -255.0 + 1.0) * 100.0 * 10000.0) / 10000.0;
}

RectD sampleSquare(int row, int col) {
    // Cell centres sit on multiples of the pitch, so squares in row 0 or column 0 begin at a
    // negative coordinate.
    return RectD{col * cellPitchNorm + -sampleHalfSide, row * cellPitchNorm + -sampleHalfSide, sampleSide, sampleSide};
}

PLMCalibrationTargetReference buildReference() {
    std::vector<PLMCalibrationPatch> patches;
    patches.reserve(324);
    const auto& ring = ringOrder();
    // The loops append in id order, 0 to 51, 52 to 307 and 308 to 323, so a patch's id is also its
    // position in patches.
    for (int i = 0; i < static_cast<int>(ring.size()); ++i) {
        const auto [row, col] = ring[static_cast<std::size_t>(i)];
        patches.push_back({i, role(row, col), row, col, percent(i, dv8(row, col)), dv8(row, col),
                           sampleSquare(row, col), i == 51 ? "duplicate white (top-right)" : ""});
    }
    for (int row = 1; row <= 16; ++row)
        for (int col = 1; col <= 16; ++col)
            patches.push_back({52 + 16 * (row - 1) + (col - 1), PLMCalibrationPatchRole::center, row, col,
                               percent(std::nullopt, dv8(row, col)), dv8(row, col), sampleSquare(row, col), ""});
    for (int col = 1; col <= 16; ++col)
        patches.push_back({307 + col, PLMCalibrationPatchRole::ramp, 0, col, percent(std::nullopt, dv8(0, col)),
                           dv8(0, col), sampleSquare(0, col), ""});
    PLMCalibrationTargetReference reference;
    reference.name = std::string(targetName);
    reference.format = std::string(referenceFormat);
    reference.version = referenceFormatVersion;
    reference.seed = seed;
    reference.gridRows = gridRows;
    reference.gridCols = gridCols;
    reference.sampleFractionOfCell = sampleFractionOfCell;
    reference.cellPitchNorm = cellPitchNorm;
    reference.fiducialCells.assign(fiducialCells.begin(), fiducialCells.end());
    reference.patches = std::move(patches);
    return reference;
}

const PLMCalibrationTargetReference& reference() {
    static const PLMCalibrationTargetReference built = buildReference();
    return built;
}

}  // namespace palomir::PLMCalTargetV1
