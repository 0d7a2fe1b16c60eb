/*
 * Builds the menu as plain values from the library files and the given context. Each library file
 * is read and decoded on every call, and its kind decides whether it becomes a correction entry
 * with a submenu or a directly selectable quad entry. The fixed items follow, their check marks
 * taken from the image's own profile. Library entries are matched by file name without extension,
 * not by the profile name stored in the file.
 */
#include "printlayout/rip/profile_menu_model.h"

#include "platform/foundation/regular_file.h"
#include "printlayout/rip/correction_file_limits.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {

namespace {

ProfileMenuItem separatorItem() {
    ProfileMenuItem item;
    item.separator = true;
    return item;
}

ProfileMenuItem actionItem(std::string title, ProfileMenuAction action, int indentation = 0,
                           std::optional<std::filesystem::path> file = std::nullopt) {
    ProfileMenuItem item;
    item.title = std::move(title);
    item.action = action;
    item.indentation = indentation;
    item.file = std::move(file);
    return item;
}

ProfileMenuState onIf(bool on) { return on ? ProfileMenuState::on : ProfileMenuState::off; }

}  // namespace

std::optional<VarnelChromeProfile> readVarnelChromeProfile(const std::filesystem::path& file) {
    const auto read = readRegularFile(file, correctionFileSizeLimit);
    if (!read) return std::nullopt;
    try {
        // Decoding reports malformed bytes by throwing; the catch turns that into an empty result,
        // so one bad file cannot stop the whole menu.
        return VarnelChromeProfile::decode(read.bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<ProfileMenuItem> profileMenuModel(const std::vector<std::filesystem::path>& library,
                                              const ProfileMenuContext& context) {
    std::vector<ProfileMenuItem> items;
    // Three cases are kept apart: a null pointer when the image is gone, a pointer to an empty
    // optional when it has no profile of its own, and a pointer to a profile. The pointer refers
    // into the context, which outlives this call.
    const std::optional<TileProfile>* ownProfile = context.imageProfile ? &*context.imageProfile : nullptr;
    const std::optional<std::string> ownName =
        ownProfile && *ownProfile ? std::optional<std::string>((*ownProfile)->name) : std::nullopt;

    if (!library.empty()) {
        ProfileMenuItem heading;
        heading.title = profileLibraryHeading;
        heading.enabled = false;
        items.push_back(std::move(heading));
        for (const auto& file : library) {
            const auto profile = readVarnelChromeProfile(file);
            if (!profile) continue;
            const std::string title = file.stem().string();
            if (profile->kind == VarnelChromeProfile::Kind::correction) {
                ProfileMenuItem entry = actionItem(title, ProfileMenuAction::none, 1);
                // The image's own profile takes precedence over the sheet default, so a title
                // matching both is checked, not mixed. An absent name equals no title.
                if (ownName == title)
                    entry.state = ProfileMenuState::on;
                else if (context.defaultProfileName == title)
                    entry.state = ProfileMenuState::mixed;
                // The parent has no action and no file; the submenu items carry the file to apply.
                entry.submenu = {actionItem("Apply to This Image", ProfileMenuAction::libraryPresetForTile, 0, file),
                                 actionItem("Apply to Whole Sheet", ProfileMenuAction::libraryPresetForSheet, 0, file)};
                items.push_back(std::move(entry));
            } else {
                ProfileMenuItem entry =
                    actionItem(title + " \u2014 QTR quad", ProfileMenuAction::libraryPreset, 1, file);
                // A stored curve name replaces the title in the comparison: Named.vcp with curve
                // Sel_Warm is checked for Sel_Warm, not for Named.
                entry.state = onIf(context.qtrPositive && context.qtrProfileName == profile->curveName.value_or(title));
                items.push_back(std::move(entry));
            }
        }
        items.push_back(separatorItem());
    }

    ProfileMenuItem choose = actionItem(chooseProfileTitle, ProfileMenuAction::choose);
    ProfileMenuItem none = actionItem(noCorrectionTitle, ProfileMenuAction::noCorrection);
    ProfileMenuItem useDefault = actionItem(useSheetDefaultTitle, ProfileMenuAction::useSheetDefault);
    // With the image gone all three stay off; otherwise exactly one is on. A profile with an empty
    // curve stands for an explicit "no correction", which differs from having no profile at all.
    if (ownProfile) {
        useDefault.state = onIf(!*ownProfile);
        none.state = onIf(*ownProfile && (*ownProfile)->curve.empty());
        choose.state = onIf(*ownProfile && !(*ownProfile)->curve.empty());
    }
    items.push_back(std::move(choose));
    items.push_back(actionItem(manageLibraryTitle, ProfileMenuAction::manageLibrary));
    items.push_back(separatorItem());
    items.push_back(std::move(none));
    items.push_back(std::move(useDefault));
    return items;
}

}  // namespace palomir
