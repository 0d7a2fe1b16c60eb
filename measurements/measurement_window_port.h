#pragma once

#include <memory>
#include <string>

namespace palomir {

class MeasurementFile;
struct MeasurementChartLayout;

// The four windows a measured chart can belong to.
enum class MeasurementWindowKind {
    singleChannelLinearization,
    multiChannelLinearization,
    customCurveCreation,
    advancedProfileCreation,
};

// The window name used on the "Open in …" button.
std::string windowName(MeasurementWindowKind kind);
// The window a chart of that shape belongs to: an encoded or 256-step chart to profile
// creation, one ramp to the single-channel window, four to the multi-channel one, others
// to custom curve creation.
MeasurementWindowKind windowKindFor(const MeasurementChartLayout& layout);

// Opens or brings forward a window and hands it a measurement file. The application
// registers its implementation at launch; with none registered nothing opens.
class MeasurementWindowRouter {
public:
    virtual ~MeasurementWindowRouter() = default;
    virtual void showLinearizationWindow(std::shared_ptr<MeasurementFile> measurement) = 0;
    virtual void showMultiChannelLinearizationWindow(std::shared_ptr<MeasurementFile> measurement) = 0;
    virtual void showCustomCurveCreationWindow(std::shared_ptr<MeasurementFile> measurement) = 0;
    virtual void showAdvancedProfileCreationWindow(std::shared_ptr<MeasurementFile> measurement) = 0;
};

MeasurementWindowRouter* currentMeasurementWindowRouter();  // nullptr when none registered
void setMeasurementWindowRouter(std::shared_ptr<MeasurementWindowRouter> router);

void openMeasurementInWindow(std::shared_ptr<MeasurementFile> file, MeasurementWindowKind kind);

}  // namespace palomir
