/*
 * Converts patch roles to and from their text names; the parser tries each listed role against the
 * names of the forward switch, so a new role needs its case there too.
 */
#include "targets/plm_calibration_target_reference.h"

namespace palomir {

std::string_view rawValue(PLMCalibrationPatchRole role) {
    switch (role) {
    case PLMCalibrationPatchRole::corner: return "corner";
    case PLMCalibrationPatchRole::border: return "border";
    case PLMCalibrationPatchRole::ramp: return "ramp";
    case PLMCalibrationPatchRole::center: return "center";
    }
    return "center";
}

std::optional<PLMCalibrationPatchRole> plmCalibrationPatchRole(std::string_view raw) {
    for (auto role : allPLMCalibrationPatchRoles)
        if (rawValue(role) == raw) return role;
    return std::nullopt;
}

}  // namespace palomir
