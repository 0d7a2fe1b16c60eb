/*
 * Declares the ramps that calibration works from, the report that travels with each, and the error
 * raised when readings are missing. A caller picks one of the three ramp functions, passing the
 * readings together with the reference that describes the target, and finds the quality report
 * inside the returned ramp. Warnings don't stop a ramp from being returned; absent steps do.
 */
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "targets/plm_calibration_patch_table.h"
#include "targets/plm_calibration_target_reference.h"

namespace palomir {

// Differences are in L* units. Warnings are finished sentences, appended when a figure passes its
// limit.
struct PLMCalibrationQualityReport {
    double worstReplicateSpreadL = 0;
    // Stays -1 when no group of three or more readings showed a spread.
    int worstReplicateDeviceValue = -1;
    // One value per ramp step, in ramp order; all zeros for ramps read from single patches.
    std::vector<double> replicateSpreadL;
    double borderResidualRMS = 0;
    double topRampResidualRMS = 0;
    double whiteCornerDeltaL = 0;
    double paperWhiteL = 0;
    double maximumDensityL = 0;
    std::vector<std::string> warnings;
};

// Reduces a patch table of the built-in target to tone ramps from paper white to maximum
// density.
namespace PLMCalibrationRampAdapter {

// The three lists run in parallel: index i describes the same step in each, with index 0 at paper
// white. replicateCounts holds the readings left after endpoint pooling, before the outlier cut.
struct Ramp {
    std::vector<CIELab> lab;
    std::vector<double> percents;
    std::vector<int> replicateCounts;
    PLMCalibrationQualityReport quality;
};

struct EndpointPolicy {
    bool poolAllWhites = true;
    bool poolAllMaximumDensity = true;
    // Largest L* distance from the seed reading at which another reading joins its cluster in
    // poolEndpoint.
    double crossRoleAgreementL = 1.0;
    static EndpointPolicy defaultPolicy() { return {}; }
};

// Objects are made through the named factories, since the constructor is private; the kinds
// without counts carry zeros.
class AdapterError : public std::exception {
public:
    enum class Kind { missingSteps, noPaperWhite, noMaximumDensity };

    static AdapterError missingSteps(int expected, int found) {
        return AdapterError(Kind::missingSteps, expected, found);
    }
    static AdapterError noPaperWhite() { return AdapterError(Kind::noPaperWhite, 0, 0); }
    static AdapterError noMaximumDensity() { return AdapterError(Kind::noMaximumDensity, 0, 0); }

    Kind kind() const { return kind_; }
    int expected() const { return expected_; }
    int found() const { return found_; }
    const std::string& description() const { return text_; }
    // Points into text_, so it is valid only as long as the exception object.
    const char* what() const noexcept override { return text_.c_str(); }

private:
    AdapterError(Kind kind, int expected, int found);
    Kind kind_;
    int expected_;
    int found_;
    std::string text_;
};

using Entry = PLMCalibrationPatchTable::Entry;

Ramp centreRamp(const PLMCalibrationPatchTable& table, const PLMCalibrationTargetReference& reference,
                const EndpointPolicy& policy = EndpointPolicy::defaultPolicy());
Ramp borderRamp(const PLMCalibrationPatchTable& table, const PLMCalibrationTargetReference& reference);
Ramp topRamp(const PLMCalibrationPatchTable& table, const PLMCalibrationTargetReference& reference);
PLMCalibrationQualityReport qualityReport(const PLMCalibrationPatchTable& table, const std::vector<CIELab>& lab,
                                          const std::vector<double>& percents,
                                          const std::vector<double>& replicateSpreadL, int worstReplicateDeviceValue,
                                          double worstReplicateSpreadL);
std::vector<Entry> poolEndpoint(const std::vector<Entry>& group, const std::vector<Entry>& others, double toleranceL);
double residualRMS(const std::vector<Entry>& entries, const std::vector<double>& percents,
                   const std::vector<double>& lightness);

}  // namespace PLMCalibrationRampAdapter
}  // namespace palomir
