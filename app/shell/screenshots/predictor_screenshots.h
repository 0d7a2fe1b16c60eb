#pragma once

#include <memory>

class QObject;

namespace palomir {

// The profile-creation window after a four-component toning profile, its measured page 1
// and the finished predictor build: the 3-D Lab view holds the ramps and dense nodes.
std::unique_ptr<QObject> profileCreationWindow();
// The predictor's image preview of a 6000 × 4000 photograph as a print proof (segment 2)
// through a warm, split-toned target ramp.
std::unique_ptr<QObject> predictorImagePreview();

}  // namespace palomir
