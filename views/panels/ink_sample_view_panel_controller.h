#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/notification_center.h"

namespace palomir {

class ColorSampleView;
class ScreenWindow;

// The small panel with the uncorrected and the corrected ramp of the current
// linearization. It follows "com.Quillmoor.updatedColorInkArrays" for as long as it lives.
class InkSampleViewPanelController : public QObject {
    Q_OBJECT
public:
    InkSampleViewPanelController();
    ~InkSampleViewPanelController() override;

    ColorSampleView* orginalSampleView = nullptr;
    ColorSampleView* correctedSampleView = nullptr;
    const std::vector<CIELab> moclLab;

    // The uncorrected ramp, then the corrected one; an empty list or ramp shows the
    // default ramp. A corrected ramp that gets lighter is shown reversed.
    virtual void updateColorRamps(const std::vector<std::vector<CIELab>>& ramps);

    void showWindow();
    void close();
    bool isVisible() const;
    ScreenWindow* window() const;

private:
    void windowDidLoad();

    // Owned, but whoever closes down every window may delete it first.
    QPointer<ScreenWindow> window_;
    NotificationCenter::Token observation_;
};

}  // namespace palomir
