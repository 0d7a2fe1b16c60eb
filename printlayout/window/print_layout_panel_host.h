#pragma once

// The print layout window as its panels see it: the RIP side's view of the window
// (SheetLayoutHost) and what a panel asks of the rest of the window. A panel owns its
// widgets and reaches the document, the ticket and the other panels only through this; no
// panel includes another panel's header.

#include <memory>
#include <optional>
#include <string>

#include "printlayout/window/sheet_layout_host.h"

namespace palomir {

class SourceImageCache;

class PrintLayoutPanelHost : public SheetLayoutHost {
public:
    // The decoded sources of the sheet's images.
    virtual const std::shared_ptr<SourceImageCache>& cache() const = 0;
    // The image's own profile, else the sheet's default.
    virtual std::optional<TileProfile> effectiveProfile(const PlacedImage& image) const = 0;
    // The colour path's popup refilled for the ticket's printer and the sheet's profile.
    virtual void rebuildColorModeMenu() = 0;
    // Appends " · note" to the status line until its next refresh.
    virtual void appendStatusNote(const std::string& note) = 0;
    // The selection's fields from the sheet.
    virtual void refreshSelectionFields() = 0;
    // The sheet and every print control brought in line with the ticket.
    virtual void applyPrintInfoToControls() = 0;
    // The canvas's print-conditions label from the sheet and the ticket.
    virtual void refreshPrintConditionsLabel() = 0;
    // The anchor image's tile saved as an edited copy, where the user says.
    virtual void exportSelectedTile() = 0;
    // The window's RIP side, none when the shell installed none.
    virtual SheetLayoutDomainIntegrating* domain() = 0;
    // The printer popup's list rebuilt: a printer chosen elsewhere is listed and shown.
    virtual void rebuildPrinterMenu() = 0;
    // A recorded job's colour path (printer profile and intent) shown and put on the sheet.
    virtual void applyRecordedColorPath(const std::optional<std::string>& profile,
                                        const std::optional<std::string>& intent) = 0;
};

}  // namespace palomir
