/*
 * Turns the sheet's colour settings, the printer's PPD choices and the ticket into what the colour
 * controls show, with no widget involved. The intent menu is the one table behind the menu order,
 * the positions and the title used in the black point tool tip. The check box, flag and paper
 * title functions work from their arguments and keep no state, so a caller asks again after a
 * change.
 */
#include "printlayout/color/color_controls_rules.h"

#include <algorithm>

#include "printlayout/ticket/paper_memory.h"

namespace palomir {

// Built once on the first call and then kept, so callers may hold the reference. Positions come
// from this order, so a new entry in the middle shifts those after it.
const std::vector<RenderingIntentItem>& renderingIntentMenu() {
    static const std::vector<RenderingIntentItem> menu{
        {VarnelRenderingIntent::relativeColorimetric, "Relative Colorimetric"},
        {VarnelRenderingIntent::perceptual, "Perceptual"},
        {VarnelRenderingIntent::saturation, "Saturation"},
        {VarnelRenderingIntent::absoluteColorimetric, "Absolute Colorimetric"},
    };
    return menu;
}

std::optional<int> renderingIntentPosition(VarnelRenderingIntent intent) {
    const auto& menu = renderingIntentMenu();
    const auto found =
        std::find_if(menu.begin(), menu.end(), [&](const RenderingIntentItem& item) { return item.intent == intent; });
    // Without this check an intent missing from the menu would yield 4, one past the last entry.
    if (found == menu.end()) return std::nullopt;
    return int(found - menu.begin());
}

std::string renderingIntentHelp(VarnelRenderingIntent intent) {
    switch (intent) {
    case VarnelRenderingIntent::relativeColorimetric:
        return "Mainains in-gamut colors exactly, and clips out of gamut color to nearest printable color.";
    case VarnelRenderingIntent::perceptual:
        return "Compresses all colors to the printable gamut, while keeping the relationships between tones.For "
               "images with saturated colors outside the printer's range.";
    case VarnelRenderingIntent::saturation:
        return "Prioritizes saturated color over accuracy. Intended for charts and graphics.";
    case VarnelRenderingIntent::absoluteColorimetric:
        return "Reproduces exact measured color, including the white point, to simulate another paper.";
    }
    return {};
}

CheckboxState blackPointCheckbox(VarnelRenderingIntent intent, bool blackPointCompensation, bool managed) {
    CheckboxState state;
    // Enabled and checked are decided apart: relative colorimetric with compensation on, but on
    // another path, gives a box that is disabled and still checked.
    state.enabled = managed && intent == VarnelRenderingIntent::relativeColorimetric;
    switch (intent) {
    case VarnelRenderingIntent::relativeColorimetric:
        state.checked = blackPointCompensation;
        state.toolTip =
            "Scales the image's black to the paper's black instead of clipping everything darker than it. Leave it "
            "on unless you have a reason not to \u2014 off is how shadows block up.";
        break;
    case VarnelRenderingIntent::absoluteColorimetric:
        // The flag is ignored, not changed: it came in by value, so the caller's choice shows
        // again on return to relative colorimetric.
        state.checked = false;
        state.toolTip =
            "Not available with Absolute Colorimetric: that intent reproduces measured values including the media "
            "black, so black point compensation would contradict it.";
        break;
    case VarnelRenderingIntent::perceptual:
    case VarnelRenderingIntent::saturation: {
        state.checked = true;
        // Taking the title from the menu keeps the tool tip and the popup in the same words:
        // perceptual is at position 1 and gives "Perceptual".
        const auto position = renderingIntentPosition(intent);
        const std::string title = position ? renderingIntentMenu()[std::size_t(*position)].title : "it";
        state.toolTip = "Built into this intent: " + title + " " +
                        "already scales black to the destination in the profile's own " +
                        "tables, so there is nothing to switch here.";
        break;
    }
    }
    return state;
}

CheckboxState advancedBlackAndWhiteCheckbox(const MediaPresetCapture::PPDColorModes& modes, bool raw,
                                            bool advancedBlackAndWhite) {
    CheckboxState state;
    const bool offered = modes.blackAndWhite.has_value();
    state.enabled = offered && !raw;
    // Tied to enabled, so a flag left on shows unchecked on the raw path. The tool tip depends on
    // the PPD alone and still describes the mode there.
    state.checked = state.enabled && advancedBlackAndWhite;
    state.toolTip = offered ? "Print through the driver's Advanced B&W Photo mode (Print Tool's Epson ABW). With an "
                              "ABW ICC profile chosen under Application Managed, the image is converted through the "
                              "profile first, then handed to the driver's own mode."
                            : "This printer's driver has no Advanced B&W mode.";
    return state;
}

TicketColorFlags colorFlagsFromTicket(const MediaPresetCapture::PPDColorModes& modes, const PrintTicket& ticket,
                                      bool hasDomain, TicketColorFlags current) {
    const auto setting = ticket.settings.find("ColorModel");
    // An absent key becomes nullopt, which stays distinct from an empty model and equals no choice
    // the PPD has.
    const std::optional<std::string> colorModel =
        setting == ticket.settings.end() ? std::nullopt : std::optional(setting->second);
    // The guard matters: two empty optionals compare equal, so without it a ticket with no model
    // would turn the flag on for a printer that has no such choice.
    if (modes.blackAndWhite) current.advancedBlackAndWhite = colorModel == modes.blackAndWhite;
    if (!hasDomain && modes.calibration) current.ripCalibration = colorModel == modes.calibration;
    return current;
}

std::string paperPopupTitle(const PrintTicket& ticket) {
    // An empty name is treated like a missing one, so the title does not begin with the dot.
    const std::string name = ticket.paperName && !ticket.paperName->empty() ? *ticket.paperName : "Custom";
    return name + " \u00b7 " + paperSizeText(ticket.paperSize.width, ticket.paperSize.height);
}

}  // namespace palomir
