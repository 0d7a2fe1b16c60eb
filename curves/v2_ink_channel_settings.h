#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/printers/ink_list.h"
#include "core/printers/printer_models.h"
#include "curves/color_ink_limiter.h"
#include "linearization/partition_ink.h"

namespace palomir {

// One measured ink strip of a multi-ink chart: its 101-point ramp, the limiter that cuts
// it at the ink limit, and the values that shape its share of the curves. Shared by
// reference: a shared gray ink is one object in both gray groups.
class v2InkChannelSettings {
public:
    std::vector<CIELab> measurements;
    std::shared_ptr<ColorInkLimiter> limitedMeasurements;
    std::optional<std::string> inkName;
    double limit = 100;
    double densityRange = 0;
    double crossOverValue = 100;
    double startingOverlap = 0;
    double endingOverlap = 0;

    // A fresh channel over a strip: limiter at 100, limit 100, density range from the
    // limiter, no name.
    static std::shared_ptr<v2InkChannelSettings> make(std::vector<CIELab> ramp);

    // |largest − smallest| of the limiter's L*, or nothing when there is none.
    std::optional<double> limitedDensityRange() const;

    // The first name the channel gets: by hue and density range for Dual and KCMY, else
    // the entry after channelIndex in the ink list's current names. Nothing for empty
    // measurements or a missing list entry.
    std::optional<std::string> suggestedInkName(InksetType inkset, const InkList& inkList, int channelIndex) const;

    // The record the partitioning reads.
    PartitionInk partitionInk() const;
};

using InkChannel = std::shared_ptr<v2InkChannelSettings>;
using InkChannelList = std::vector<InkChannel>;

}  // namespace palomir
