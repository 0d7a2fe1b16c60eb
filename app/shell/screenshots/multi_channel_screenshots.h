#pragma once

#include <memory>

class QObject;

namespace palomir {

// The multi-channel linearization window with a three-component toning profile and a chart
// of three tinted ramps, every channel linearized and all of them graphed; its 3-D Lab
// panel; and the linearization window after reading fakeread's measurement of the built-in
// calibration target.
std::unique_ptr<QObject> multiChannelLinearizationWindow();
std::unique_ptr<QObject> multiChannelLab3DPanel();
std::unique_ptr<QObject> calibrationTargetLinearizationWindow();

// The linearization window's offer to read a reading of the calibration target as one, and
// the report of the read-back that follows.
std::unique_ptr<QObject> calibrationTargetOffer();
std::unique_ptr<QObject> calibrationQualityReport();

// The save panel of the multi-channel window's linearized profile.
std::unique_ptr<QObject> multiChannelSavePanel();

}  // namespace palomir
