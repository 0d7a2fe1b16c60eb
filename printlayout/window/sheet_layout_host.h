#pragma once

// The print layout window as its RIP side sees it: the few things the RIP side reads of the
// window and asks it to do. The window's controller implements it; the RIP side includes this
// header, never the controller's, so the window's widgets stay the window's own.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/uuid.h"
#include "platform/printing/print_ticket.h"
#include "sheet/sheet_document.h"

class QWidget;

namespace palomir {

class SheetLayoutDomainIntegrating;
class SheetView;

class SheetLayoutHost {
public:
    virtual ~SheetLayoutHost() = default;

    // ---- The window
    virtual QWidget& hostView() = 0;
    virtual bool isViewLoaded() const = 0;
    virtual void loadViewIfNeeded() = 0;
    virtual SheetView& sheetView() const = 0;
    virtual PrintTicket& printInfo() = 0;
    // The image editor window the window opened, while it exists.
    virtual QWidget* editorWindowController() const = 0;

    // ---- Telling the user
    // A warning alert with one "OK".
    virtual void showAlert(const std::string& message, const std::string& info) = 0;
    // The status line's text until its next refresh.
    virtual void showStatusText(const std::string& text) = 0;

    // ---- Changing the sheet
    virtual void applyOutputMode(SheetOutputMode mode) = 0;
    // A profile (none: the sheet default) for an image, and for the whole selection when the
    // image is selected, as one undo step.
    virtual void assignProfile(const std::optional<TileProfile>& profile, const std::optional<Uuid>& imageID) = 0;
    virtual void setCorrectionCurve(std::optional<std::vector<double>> curve) = 0;
    virtual void setCurveName(std::optional<std::string> name) = 0;
    virtual void applyCorrectionCurveToSheet() = 0;

    // ---- Bringing the controls in line with the sheet
    virtual void refreshStatusLine() = 0;
    virtual void refreshPrintButtonTitle() = 0;
    virtual void refreshRIPModeControls() = 0;
    virtual void refreshOutputModeControls() = 0;
    virtual void updateColorControlsEnabling() = 0;
    virtual void reloadImageQueue() = 0;
    // Calibration Mode's box shows `on` (its own handler runs).
    virtual void setCalibrationModeChecked(bool on) = 0;
    // Calibration Mode leaves only the preview's first segment ("Original") to choose.
    virtual void setPreviewModeLocked(bool locked) = 0;
    // Shows the "Original" preview segment as chosen.
    virtual void selectOriginalPreviewSegment() = 0;
    virtual void setRowProfileControlsHidden(bool hidden) = 0;
    // The border, registration-mark and profile-label boxes: enabled or not, and showing the
    // sheet's values without running their handlers.
    virtual void setFilmExtrasBoxesEnabled(bool enabled) = 0;
    virtual void showFilmExtrasFromSheet() = 0;
};

using SheetLayoutDomainFactory = std::function<std::unique_ptr<SheetLayoutDomainIntegrating>(SheetLayoutHost&)>;

// Every layout window opened from now on asks `factory` once for its RIP side; an empty
// factory leaves them without one.
void setSheetLayoutDomainFactory(SheetLayoutDomainFactory factory);

}  // namespace palomir
