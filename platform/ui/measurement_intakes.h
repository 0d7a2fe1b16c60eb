#pragma once

#include <memory>

#include "platform/foundation/screen_name.h"

namespace palomir {

class MeasurementFile;

// How the shell hands a loaded measurement file to the screens that consume one. The
// screens implement these; the shell finds them with dynamic_cast and never reads the file.

inline constexpr ScreenName linearizationScreen{"v3LinearizationScene", "Linearization",
                                                "v3LinearizationViewController"};
inline constexpr ScreenName multiChannelLinearizationScreen{"MultiChannelLinearization", "",
                                                            "MultiChannelLinearizationViewController"};
inline constexpr ScreenName customCurveCreationScreen{"v2CustomCurveCreation", "",
                                                      "v2CustomCurveCreationViewController"};
inline constexpr ScreenName profileCreationScreen{"AdvancedProfileCreationScene", "", "ProfileCreationViewController"};

class LinearizationMeasurementIntake {
public:
    virtual ~LinearizationMeasurementIntake() = default;
    // True when the screen took the file as a calibration-target reading of its own.
    virtual bool offerCalibrationTargetReading(std::shared_ptr<MeasurementFile> file) = 0;
    virtual void loadMeasurements(std::shared_ptr<MeasurementFile> file) = 0;
    virtual void offerDeviceValueRegrouping() = 0;
};

class MultiChannelMeasurementIntake {
public:
    virtual ~MultiChannelMeasurementIntake() = default;
    virtual void loadMeasurements(std::shared_ptr<MeasurementFile> file) = 0;
};

class ProfileCreationMeasurementIntake {
public:
    virtual ~ProfileCreationMeasurementIntake() = default;
    virtual void loadPage1Measurements(std::shared_ptr<MeasurementFile> file) = 0;
};

class CustomCurveMeasurementIntake {
public:
    virtual ~CustomCurveMeasurementIntake() = default;
    virtual void loadMeasurementFile(std::shared_ptr<MeasurementFile> file) = 0;
};

}  // namespace palomir
