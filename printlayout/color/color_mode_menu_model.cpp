/*
 * Builds the colour path popup as a flat list of entries, from the fixed paths down to the search
 * entry, and keeps the profile list it is usually fed from. The list is read once and shared,
 * while the menu is computed anew from its arguments on each call. Each optional section brings
 * its own separator, so a section left out leaves no stray line.
 */
#include "printlayout/color/color_mode_menu_model.h"

#include <algorithm>
#include <filesystem>

namespace palomir {

namespace {
// One static shared by the reader and the reset. An empty optional means not read yet; an empty
// list means read with nothing found, and is not read again.
std::optional<std::vector<ICCProfileInfo>>& catalogueStorage() {
    static std::optional<std::vector<ICCProfileInfo>> catalogue;
    return catalogue;
}
}  // namespace

const std::vector<ICCProfileInfo>& sharedPrinterProfileCatalogue() {
    auto& catalogue = catalogueStorage();
    if (!catalogue) catalogue = ICCProfileCatalog::printerProfiles();
    return *catalogue;
}

// Destroys the stored list, so references handed out earlier must not be used after this call.
void resetPrinterProfileCatalogueForTesting() { catalogueStorage().reset(); }

namespace {
ColorModeMenuEntry separator() {
    ColorModeMenuEntry entry;
    entry.separator = true;
    entry.enabled = false;
    return entry;
}

ColorModeMenuEntry header(std::string title, int indentation, std::string toolTip) {
    // Filled by position, so the values must keep the field order of ColorModeMenuEntry. The first
    // false disables the row, so a header cannot be chosen.
    return {std::move(title), false, indentation, std::nullopt, 0, std::move(toolTip), true, false};
}
}  // namespace

std::vector<ColorModeMenuEntry> colorModeMenuModel(const std::vector<ICCProfileInfo>& catalogue,
                                                   const std::string& printerName,
                                                   const std::optional<std::string>& sheetProfilePath) {
    // These three come first, so their rows are 0, 1 and 2 whatever profiles follow; the colour
    // mode handler is called with such row numbers.
    std::vector<ColorModeMenuEntry> entries{
        {"Grayscale", true, 0, std::nullopt, 0,
         "Single-channel grayscale, Gray Gamma 2.2. For black and white printing and digital-negatives.", false, false},
        {"Color \u2014 Printer Manages Color (normal)", true, 0, std::nullopt, 0,
         "Send as tagged RGB and the printer driver does the color matching.Your tonal edits, correction profiles and "
         "overlays are all applied.",
         false, false},
        {"Off \u2014 No Color Management (targets only)", true, 0, std::nullopt, 0,
         "Raw device values with no matchingFor calibration and profiling targets. Tonal edits, ICC profiles, "
         "borders, labels and trim marks are ignored",
         false, false},
    };
    // With 20 profiles the whole catalogue is shown; from 21 on it is matched against the
    // printer's name.
    const std::vector<ICCProfileInfo> shown =
        catalogue.size() < kWholeCatalogueBelow ? catalogue : ICCProfileCatalog::profiles(catalogue, printerName);
    // Judged by what was left out, not by the limit: if all of 30 profiles match, there is no
    // printer header and no search entry. If none match, the section below is dropped but the
    // search entry remains.
    const bool narrowed = shown.size() < catalogue.size();
    if (!shown.empty()) {
        entries.push_back(separator());
        entries.push_back(header(
            "Color \u2014 Application Managed", 0,
            "The app converts the page to the chosen profile itself (rendering intent and black point compensation) "
            "and sends printer-ready values with the driver's color management off. This is also the route for a "
            "QuadToneRIP or Advanced Black & White ICC profile \u2014 what Print Tool calls Application Managed: a "
            "grayscale image is converted through that profile and printed as neutral RGB, with the curve chosen in "
            "the QuadToneRIP pane or the Epson pane in Advanced B&W."));
        if (narrowed) entries.push_back(header(printerName, 1, ""));
        for (const ICCProfileInfo& profile : shown)
            entries.push_back({profile.name, true, narrowed ? 2 : 1, profile.path, 0, "", false, false});
    }
    // Keeps the sheet's profile visible when the narrowing hid it or the catalogue lacks it. Paths
    // are compared exactly.
    if (sheetProfilePath && std::none_of(shown.begin(), shown.end(),
                                         [&](const ICCProfileInfo& p) { return p.path == *sheetProfilePath; })) {
        auto known = std::find_if(catalogue.begin(), catalogue.end(),
                                  [&](const ICCProfileInfo& p) { return p.path == *sheetProfilePath; });
        // An unknown profile is titled by its file name without the last extension:
        // "Baryta.v2.icc" becomes "Baryta.v2".
        std::string title = known != catalogue.end()
                                ? known->name
                                : std::filesystem::path(*sheetProfilePath).filename().replace_extension().string();
        entries.push_back(separator());
        entries.push_back({std::move(title), true, 1, sheetProfilePath, 0, "", false, false});
    }
    if (narrowed) {
        entries.push_back(separator());
        // The entry has no path, like the fixed ones, so the tag is what tells it apart. The
        // number counts the whole catalogue, not the profiles left out.
        entries.push_back({"Search All Profiles\u2026 (" + std::to_string(catalogue.size()) + ")", true, 0,
                           std::nullopt, kSearchAllProfilesTag, "", false, false});
    }
    return entries;
}

}  // namespace palomir
