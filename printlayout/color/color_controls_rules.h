#pragma once

// What the colour controls of the print layout show, without widgets: the rendering-intent
// menu with its help texts, the black point and Advanced B&W check boxes, the flags a ticket's
// colour model sets on the sheet, and the paper popup's title.

#include <optional>
#include <string>
#include <vector>

#include "platform/printing/print_ticket.h"
#include "sheet/sheet_document.h"
#include "store/media_preset_capture.h"

namespace palomir {

struct RenderingIntentItem {
    VarnelRenderingIntent intent;
    std::string title;
};

// The intent popup's entries, in menu order.
const std::vector<RenderingIntentItem>& renderingIntentMenu();
// The intent's place in that menu; none for an intent it lacks.
std::optional<int> renderingIntentPosition(VarnelRenderingIntent intent);
// The help text of an intent, looked up by the intent (not its place).
std::string renderingIntentHelp(VarnelRenderingIntent intent);

struct CheckboxState {
    bool enabled = false;
    bool checked = false;
    std::string toolTip;
    friend bool operator==(const CheckboxState&, const CheckboxState&) = default;
};

// Black point compensation: switchable only on the application-managed path with the
// relative colorimetric intent; its state and tool tip follow the intent on every path.
CheckboxState blackPointCheckbox(VarnelRenderingIntent intent, bool blackPointCompensation, bool managed);
// Advanced B&W: offered when the printer's PPD has the choice and the path is not raw.
CheckboxState advancedBlackAndWhiteCheckbox(const MediaPresetCapture::PPDColorModes& modes, bool raw,
                                            bool advancedBlackAndWhite);

// The sheet's Advanced B&W and Calibration Mode flags as the ticket's "ColorModel" sets them:
// each only where the PPD has its choice, and Calibration Mode only for a window without a RIP
// side (that side keeps it then). Flags the ticket does not decide keep their values.
struct TicketColorFlags {
    bool advancedBlackAndWhite = false;
    bool ripCalibration = false;
    friend bool operator==(const TicketColorFlags&, const TicketColorFlags&) = default;
};
TicketColorFlags colorFlagsFromTicket(const MediaPresetCapture::PPDColorModes& modes, const PrintTicket& ticket,
                                      bool hasDomain, TicketColorFlags current);

// "Name · 8.5 × 11 in": the ticket's paper name ("Custom" without one) and its size in
// inches with four significant digits, whatever the locale.
std::string paperPopupTitle(const PrintTicket& ticket);

}  // namespace palomir
