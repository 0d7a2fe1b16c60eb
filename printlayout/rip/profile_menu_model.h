#pragma once

// The items of an image's correction-profile menu: the profile library's correction and
// quad profiles, the file chooser, the library window, no correction and the sheet default,
// with their check marks. Pure: it reads the library files it is given and nothing else.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rip/varnel_chrome_profile.h"
#include "sheet/sheet_document.h"

namespace palomir {

enum class ProfileMenuAction {
    none,
    libraryPreset,          // a quad profile: install and preset its curve
    libraryPresetForTile,   // a correction profile for the menu's image
    libraryPresetForSheet,  // a correction profile as the sheet default
    choose,
    manageLibrary,
    noCorrection,
    useSheetDefault,
};

enum class ProfileMenuState { off, on, mixed };

struct ProfileMenuItem {
    bool separator = false;
    std::string title;
    bool enabled = true;
    int indentation = 0;
    ProfileMenuAction action = ProfileMenuAction::none;
    std::optional<std::filesystem::path> file;
    ProfileMenuState state = ProfileMenuState::off;
    std::vector<ProfileMenuItem> submenu;
    friend bool operator==(const ProfileMenuItem&, const ProfileMenuItem&) = default;
};

inline constexpr const char* profileLibraryHeading = "Profile Library";
inline constexpr const char* chooseProfileTitle = "Choose Profile (.vcp / .cube / .vdn / .plmc)\u2026";
inline constexpr const char* manageLibraryTitle = "Manage Library\u2026";
inline constexpr const char* noCorrectionTitle = "No Correction";
inline constexpr const char* useSheetDefaultTitle = "Use Sheet Default";

// What the check marks depend on.
struct ProfileMenuContext {
    // None when the image is no longer on the sheet; else the image's own profile, if any.
    std::optional<std::optional<TileProfile>> imageProfile;
    std::optional<std::string> defaultProfileName;
    bool qtrPositive = false;
    std::string qtrProfileName;
};

// A .vcp read whole (at most the correction-file limit, regular files only) and decoded;
// none on any failure.
std::optional<VarnelChromeProfile> readVarnelChromeProfile(const std::filesystem::path& file);

// `library` in its listed order; files that cannot be read or decoded get no entry.
std::vector<ProfileMenuItem> profileMenuModel(const std::vector<std::filesystem::path>& library,
                                              const ProfileMenuContext& context);

}  // namespace palomir
