#pragma once

// The print layout's RIP side as the window sees it: everything that depends on QuadToneRIP
// or VarnelRIP queues. The window asks its factory for one once and does without it when
// the answer is none.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/foundation/uuid.h"
#include "sheet/sheet_bitmap.h"

class QWidget;

namespace palomir {

class PrintGuidanceAccessoryController;
struct PrintTicket;

class SheetLayoutDomainIntegrating {
public:
    virtual ~SheetLayoutDomainIntegrating() = default;

    // Once, while the window loads.
    virtual void observeNotifications() = 0;
    // Each true: go on printing.
    virtual bool installPredictorCurve() = 0;
    virtual bool confirmInstalledQuad() = 0;
    virtual void applyRIPPrintSettings(PrintTicket& ticket) = 0;
    virtual void configurePrintGuidance(PrintGuidanceAccessoryController& accessory) = 0;
    // Text appended to the status line (starting with " · "), none for no note.
    virtual std::optional<std::string> printConditionNotes() = 0;
    virtual bool needsQuadInstall() = 0;
    virtual void outputModeDidChange() = 0;
    virtual void setCalibrationMode(bool on) = 0;
    virtual void applyAutoSettingsForAddedImages(const std::vector<URL>& urls) = 0;
    // Absent when the calibration render failed.
    virtual void printCalibrationSheet(std::optional<SheetBitmap> image) = 0;
    // `anchor` may be null. Always true.
    virtual bool showProfileMenu(const Uuid& imageID, QWidget* anchor) = 0;

    // Whether an install preset the queue's curve for the coming print, and whether the
    // print now in the panel had its curve preset (moved over when the print render returns).
    virtual bool qtrCurveWasPreset() const = 0;
    virtual void setQtrCurveWasPreset(bool preset) = 0;
    virtual bool lastRenderCurvePreset() const = 0;
    virtual void setLastRenderCurvePreset(bool preset) = 0;
};

}  // namespace palomir
