/*
 * Declares how measured samples are matched to the calibration target's cells, the error for a
 * failed match, and the bundle of ramps that results. The way in is group, which tries
 * positionsByGridName, itself built on gridPosition, and falls back to reading order. The bundle
 * carries its table and mapping so that readBackReport can describe it without the samples.
 */
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/colour/cielab.h"
#include "measurements/located_lab_sample.h"
#include "targets/plm_calibration_patch_table.h"
#include "targets/plm_calibration_ramp_adapter.h"
#include "targets/plm_calibration_target_reference.h"

namespace palomir {

namespace VarnelDNTargetGrouping {

// Tells which placing group used; one value covers the whole measurement.
enum class Mapping { byGridName, byReadingOrder };
std::string_view description(Mapping mapping);

// Pairs a kind that code can branch on with a finished message.
class GroupingError : public std::exception {
public:
    enum class Kind { wrongPatchCount, gridNamesIncomplete, adapterFailed };

    static GroupingError wrongPatchCount(int found, int expected);
    static GroupingError gridNamesIncomplete(int missing);
    static GroupingError adapterFailed(std::string text);

    Kind kind() const { return kind_; }
    const std::string& description() const { return text_; }
    // Points into text_, so the pointer lasts only as long as this error object.
    const char* what() const noexcept override { return text_.c_str(); }

private:
    // Private, so that errors come from the named functions above, which fit each kind to its
    // text.
    GroupingError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

}  // namespace VarnelDNTargetGrouping

// A measurement read as the built-in calibration target.
class VarnelDNTargetRamps {
public:
    PLMCalibrationRampAdapter::Ramp centre;
    PLMCalibrationRampAdapter::Ramp border;
    PLMCalibrationRampAdapter::Ramp top;
    PLMCalibrationPatchTable table;
    VarnelDNTargetGrouping::Mapping mapping = VarnelDNTargetGrouping::Mapping::byReadingOrder;

    // The multi-line read-back report, lines joined by "\n" without a final line break.
    std::string readBackReport() const;
};

namespace VarnelDNTargetGrouping {

using GridPosition = PLMCalibrationTargetReference::GridPosition;
using CellMap = std::unordered_map<GridPosition, CIELab>;

// Throws GroupingError.
VarnelDNTargetRamps group(const std::vector<LocatedLabSample>& samples, const PLMCalibrationTargetReference& reference,
                          PLMCalibrationPatchTable::Source source, std::chrono::system_clock::time_point capturedAt);
// Gives nullopt unless each sample names a different cell and the total equals the patch count.
std::optional<CellMap> positionsByGridName(const std::vector<LocatedLabSample>& samples,
                                           const PLMCalibrationTargetReference& reference);
// "A1" is the top-left cell; lower case, surrounding white space and double quotes are accepted.
std::optional<GridPosition> gridPosition(std::string_view forName, const PLMCalibrationTargetReference& reference);

}  // namespace VarnelDNTargetGrouping
}  // namespace palomir
