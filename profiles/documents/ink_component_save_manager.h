#pragma once

#include <vector>

#include "core/colour/cielab.h"
#include "core/quad/quad_data_file.h"

namespace palomir {

// Saves a measured curve set and its Lab ramp as a compact .plmc through a modeless save
// panel. The manager may go away once saveComponent() returns: the panel's completion
// keeps what it writes.
class InkComponentSaveManager {
public:
    InkComponentSaveManager(QuadDataFile quadData, std::vector<CIELab> lab)
        : quadData(std::move(quadData)), lab(std::move(lab)) {}

    QuadDataFile quadData;
    std::vector<CIELab> lab;

    // A curve or Lab value that cannot be written opens no panel and shows a warning; a
    // failed write shows "Could not save file" and leaves any existing file as it was.
    void saveComponent();

    static constexpr const char* unwritableNumberText =
        "The component's curves or Lab values contain a number that cannot be written (not a number or "
        "infinite). Rebuild the curves, then save again.";
};

}  // namespace palomir
