/*
 * Offers the fixed calibration target to the measurement readers through the
 * CalibrationTargetService interface. The patch list and the grouping both draw on
 * PLMCalTargetV1::reference(), so they describe the same target, and registration replaces
 * whichever service was current.
 */
#include "targets/built_in_calibration_target_service.h"

#include <memory>

#include "targets/plm_cal_target_v1.h"
#include "targets/varnel_dn_target_grouping.h"

namespace palomir {
namespace {

class BuiltInCalibrationTargetService final : public CalibrationTargetService {
public:
    std::vector<CalibrationTargetPatch> builtInPatches() const override {
        std::vector<CalibrationTargetPatch> out;
        const auto& reference = PLMCalTargetV1::reference();
        out.reserve(reference.patches.size());
        for (const auto& p : reference.patches) out.push_back({p.row, p.col, p.dv8});
        return out;
    }

    CalibrationTargetGrouping group(const std::vector<LocatedLabSample>& samples,
                                    std::chrono::system_clock::time_point capturedAt) const override {
        auto ramps = std::make_shared<const VarnelDNTargetRamps>(VarnelDNTargetGrouping::group(
            samples, PLMCalTargetV1::reference(), PLMCalibrationPatchTable::Source::spectrophotometer, capturedAt));
        CalibrationTargetGrouping result;
        // Must come before the move below, which leaves ramps null. The values are copied because
        // the ramps are shared as const.
        result.centreLab = ramps->centre.lab;
        result.ramps = std::move(ramps);
        return result;
    }
};

}  // namespace

void registerCalibrationTargetService() {
    CalibrationTargetService::setCurrent(std::make_shared<BuiltInCalibrationTargetService>());
}

}  // namespace palomir
