#pragma once

// palomir_printlayout: the print layout window: its controller and launcher, the RIP side's
// interface, the window as the RIP side sees it (SheetLayoutHost, so the RIP side never includes
// the controller's header) and as its panels see it (PrintLayoutPanelHost; a panel owns its widgets
// and includes no other panel's header), the image list panel (ImageListPanel: the rows,
// reordering, drops, its context menu, the selection's commands and the reload of changed source
// files), the selection fields panel (SelectionFieldsPanel: what a typed position, size, margin,
// trim mark or correction domain does to the selection or the sheet's defaults, with undo), the
// printer menu, the status line, the view options panel (ViewOptionsPanel: the preview and
// output-mode segments, the film extras, guides, clipping warning, eyedropper, process kinds, zoom,
// units and the Mirror box with its per-mode settings), adding images and the new-image placement
// panel (NewImagePlacementPanel: the placement setting with its arrow stepper), the image editor
// hand-over with one undo step per session, and edited copies written as 16-bit TIFFs on the render
// queue with the naming and close-prompt rules (edited_copies); the print road panel
// (PrintRoadPanel: the render driver with its progress and Cancel, printing, job records, saving
// the sheet, the batch queue, reopening recorded jobs and the Print item while the window is key);
// the colour path panel (ColorPathPanel: the popup over the printer ICC profiles with the profile
// picker, the intent, black point, gamut, 16-bit and Advanced B&W controls), the window kept in
// line with its print ticket (paper, paper controls, colour model and matching), the Calibration
// Mode panel (CalibrationModePanel: the box, its warning and the rules for added images); the RIP
// side itself (SheetLayoutPLMDomain and its factory, the printer's QuadToneRIP folder or VarnelRIP
// queue, the target hash; Install & Print of the predictor's curve with the queue preset through
// lpoptions; the predictor's target as the soft proof, chart pages from the profile-creation
// window, Calibration Mode and its unmanaged calibration print; QuadToneRIP curve names, whether an
// existing .quad stays, the VarnelChrome profiles made from bare quad data and the chart page's
// target swatch; correction profiles opened from files, the library or an image's profile menu and
// that menu's items; a profile's quad curve installed into the printer's RIP and preset on its
// queue); the printer, paper and orientation panel (PaperPanel: the printer popup kept current by
// the status refresh and rebuilt as it opens, the paper popup, page setup and orientation), the
// printer, ticket, ICC and paper services, the media preset menu's items and the media preset panel
// (MediaPresetPanel: the popup, the presets' save, apply (with the drift check) and delete); a
// recording RIP side and a capture of its diagnostic lines for tests.

#include <QObject>

namespace palomir {

class ScreenFactory;
class SheetLayoutViewController;

// Registers the print layout window (printLayoutScreen) and adds File ▸ "Print…" and
// Window ▸ "Print Layout". File ▸ "Open…" reaches the layout by its "openDocument:".
void registerPrintLayoutWindows(ScreenFactory& factory);

class SheetLayoutWindowLauncher : public QObject {
    Q_OBJECT
public:
    // The open layout window brought forward, else a new one; null when the factory makes
    // another screen.
    static SheetLayoutViewController* showWindow();

public slots:
    void openSheetLayout();
};

}  // namespace palomir
