/*
 * Describes a calibration target independently of any measurement: where each patch sits, what it
 * plays in the layout and which device value it was printed with. Code that reads a sheet matches
 * its readings to these patches by id, role or device value. Grid positions can be compared and
 * hashed, so they can serve as keys in unordered containers.
 */
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/double_geometry.h"

namespace palomir {

enum class PLMCalibrationPatchRole { corner, border, ramp, center };

// Kept by hand alongside the enum: the text parser walks this array, so a role absent here
// couldn't be parsed.
inline constexpr std::array<PLMCalibrationPatchRole, 4> allPLMCalibrationPatchRoles{
    PLMCalibrationPatchRole::corner, PLMCalibrationPatchRole::border, PLMCalibrationPatchRole::ramp,
    PLMCalibrationPatchRole::center};

std::string_view rawValue(PLMCalibrationPatchRole role);
// Only an exact, case-sensitive match of a raw value gives a role.
std::optional<PLMCalibrationPatchRole> plmCalibrationPatchRole(std::string_view raw);

struct PLMCalibrationPatch {
    int id = 0;
    PLMCalibrationPatchRole role = PLMCalibrationPatchRole::center;
    int row = 0;
    int col = 0;
    double percent = 0;  // 0 = paper white, 100 = darkest step
    int dv8 = 255;       // printed device value, 255 = white
    RectD normalizedRect;
    std::string note;
    friend bool operator==(const PLMCalibrationPatch&, const PLMCalibrationPatch&) = default;
};

struct PLMCalibrationTargetReference {
    struct GridPosition {
        int row = 0;  // 0 is the top row
        int col = 0;  // 0 is the left column
        friend bool operator==(const GridPosition&, const GridPosition&) = default;
    };

    std::string name;
    std::string format;
    int version = 0;
    std::optional<int> seed;
    int gridRows = 0;
    int gridCols = 0;
    double sampleFractionOfCell = 0;
    double cellPitchNorm = 0;
    std::vector<GridPosition> fiducialCells;
    std::vector<PLMCalibrationPatch> patches;
};

}  // namespace palomir

// Equal positions have equal row and column and so the same hash, as unordered containers require.
template <>
struct std::hash<palomir::PLMCalibrationTargetReference::GridPosition> {
    std::size_t operator()(const palomir::PLMCalibrationTargetReference::GridPosition& p) const noexcept {
        std::size_t h = std::hash<int>()(p.row);
        // The row's hash is shifted into the mix, so row and column play different parts and
        // swapped pairs such as (1, 2) and (2, 1) don't simply cancel to one value.
        return h ^ (std::hash<int>()(p.col) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
