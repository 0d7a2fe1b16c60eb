#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "targets/plm_calibration_target_reference.h"

namespace palomir::PLMCalTargetV1 {

using GridPosition = PLMCalibrationTargetReference::GridPosition;

inline constexpr std::string_view targetName = "PLM-CalTarget-v1";
inline constexpr int targetVersion = 1;
inline constexpr std::string_view referenceFormat = "plm-calibration-target-reference";
inline constexpr int referenceFormatVersion = 2;
inline constexpr int seed = 20260704;
inline constexpr int gridRows = 18;
inline constexpr int gridCols = 18;
inline constexpr double sampleFractionOfCell = 0.7;
inline constexpr double cellPitchNorm = 0.058823529411764705;
inline constexpr double sampleHalfSide = 0.020588235294117647;
inline constexpr double sampleSide = 0.041176470588235294;

inline constexpr std::array<GridPosition, 4> fiducialCells{GridPosition{0, 0}, GridPosition{0, 17}, GridPosition{17, 0},
                                                           GridPosition{17, 17}};

// Device value of every cell, row by row; cell (row, col) is at row × 18 + col.
inline constexpr std::array<int, 324> dv8Table{
    255, 255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85,  68,  51,  34,  17,  0,   255, 250, 189, 6,   84,
    153, 75,  102, 39,  108, 15,  57,  198, 15,  252, 165, 249, 201, 0,   245, 123, 30,  30,  18,  114, 69,  69,
    99,  159, 243, 162, 150, 174, 204, 111, 24,  5,   240, 48,  24,  156, 45,  141, 102, 210, 234, 81,  180, 192,
    96,  249, 228, 18,  186, 10,  235, 135, 123, 210, 183, 81,  39,  93,  201, 153, 195, 153, 129, 87,  48,  75,
    72,  15,  230, 45,  168, 3,   39,  237, 36,  219, 165, 6,   66,  243, 0,   198, 189, 36,  3,   20,  224, 78,
    216, 231, 3,   168, 15,  129, 126, 180, 135, 102, 60,  117, 231, 51,  234, 25,  219, 33,  66,  195, 117, 57,
    126, 51,  48,  105, 171, 18,  27,  135, 12,  42,  219, 31,  214, 225, 108, 123, 33,  81,  132, 138, 144, 255,
    6,   63,  147, 87,  213, 66,  42,  36,  209, 96,  27,  207, 93,  183, 141, 12,  78,  165, 9,   222, 240, 120,
    30,  78,  93,  41,  204, 171, 132, 90,  177, 195, 228, 207, 237, 33,  144, 24,  210, 90,  216, 114, 174, 46,
    199, 174, 9,   207, 147, 36,  162, 147, 150, 54,  225, 237, 234, 219, 69,  252, 105, 51,  194, 159, 189, 246,
    84,  246, 60,  27,  54,  138, 99,  60,  9,   192, 252, 228, 225, 56,  189, 177, 114, 222, 111, 117, 180, 150,
    132, 51,  84,  243, 216, 192, 96,  42,  129, 61,  184, 159, 201, 0,   72,  183, 72,  204, 105, 126, 21,  240,
    156, 12,  204, 186, 90,  66,  179, 54,  120, 63,  99,  249, 198, 75,  213, 120, 57,  87,  171, 240, 141, 21,
    138, 71,  173, 63,  213, 168, 162, 156, 246, 21,  186, 231, 222, 144, 108, 45,  0,   111, 177, 77,  168, 163,
    158, 153, 148, 143, 138, 133, 128, 122, 117, 112, 107, 102, 97,  92,  87,  82,
};

constexpr int dv8(int row, int col) { return dv8Table[static_cast<std::size_t>(row * gridCols + col)]; }

// The 52 cells of the ring: down the left edge, along the bottom, up the right edge, and
// last the top-right corner.
const std::vector<GridPosition>& ringOrder();
PLMCalibrationPatchRole role(int row, int col);
// 2 × ringIndex on the ring (0 for its last cell); otherwise from the device value, to four
// decimals.
double percent(std::optional<int> ringIndex, int dv8);
// The sample square of a cell, bit for bit the same on every platform.
RectD sampleSquare(int row, int col);
PLMCalibrationTargetReference buildReference();
// Built on the first call, from any thread; every call returns the same object.
const PLMCalibrationTargetReference& reference();

}  // namespace palomir::PLMCalTargetV1
