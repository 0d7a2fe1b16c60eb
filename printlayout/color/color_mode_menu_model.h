#pragma once

// The entries of the colour-path popup, without widgets: the three fixed paths, the printer
// ICC profiles (all of them below 21, else the printer's own under a header of its name and
// an entry that searches them all), and the sheet's own profile when no entry carries it.

#include <optional>
#include <string>
#include <vector>

#include "printlayout/ticket/icc_profile_catalog.h"

namespace palomir {

struct ColorModeMenuEntry {
    std::string title;
    bool enabled = true;
    int indentation = 0;
    std::optional<std::string> path;  // the profile an entry stands for
    int tag = 0;
    std::string toolTip;
    bool header = false;
    bool separator = false;
    friend bool operator==(const ColorModeMenuEntry&, const ColorModeMenuEntry&) = default;
};

inline constexpr int kSearchAllProfilesTag = 9001;
inline constexpr std::size_t kWholeCatalogueBelow = 21;

// The installed printer profiles as every layout window lists them: read on first use (on
// the main thread) and kept for the life of the process.
const std::vector<ICCProfileInfo>& sharedPrinterProfileCatalogue();
// Forgets the list, so that the next use reads the folders again.
void resetPrinterProfileCatalogueForTesting();

// `printerName`: the name the profiles are matched against and the printer header shows.
std::vector<ColorModeMenuEntry> colorModeMenuModel(const std::vector<ICCProfileInfo>& catalogue,
                                                   const std::string& printerName,
                                                   const std::optional<std::string>& sheetProfilePath);

}  // namespace palomir
