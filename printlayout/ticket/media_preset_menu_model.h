#pragma once

// The items of the print layout's media preset popup. Each item carries what it does and
// the preset it names, so a preset whose name matches a fixed item's title ("Media
// Preset…", "Save Current Settings as Preset…") still acts as a preset.

#include <memory>
#include <string>
#include <vector>

namespace palomir {

class VarnelDatabase;

struct MediaPresetMenuItem {
    enum class Role { title, separator, applyPreset, savePreset, deleteMenu, deletePreset };
    Role role = Role::separator;
    std::string title;
    std::string presetName;  // applyPreset and deletePreset only
    std::vector<MediaPresetMenuItem> submenu;
    friend bool operator==(const MediaPresetMenuItem&, const MediaPresetMenuItem&) = default;
};

inline constexpr const char* mediaPresetTitle = "Media Preset\u2026";
inline constexpr const char* saveMediaPresetTitle = "Save Current Settings as Preset\u2026";

// Over the preset names in their listed order.
std::vector<MediaPresetMenuItem> mediaPresetMenuModel(const std::vector<std::string>& presetNames);
// Over the store's presets (case ignored in their order); a closed store (null) or a store
// error gives the menu without presets.
std::vector<MediaPresetMenuItem> mediaPresetMenuModel(const std::shared_ptr<VarnelDatabase>& database);

}  // namespace palomir
