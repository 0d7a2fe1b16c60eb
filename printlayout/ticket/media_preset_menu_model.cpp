/*
 * Turns a list of preset names into the items of the media preset menu. The database overload
 * reads the names from the store and passes them to the names overload, which alone decides the
 * layout.
 */
#include "printlayout/ticket/media_preset_menu_model.h"

#include <exception>

#include "store/media_preset_store.h"

namespace palomir {

using Role = MediaPresetMenuItem::Role;

std::vector<MediaPresetMenuItem> mediaPresetMenuModel(const std::vector<std::string>& presetNames) {
    std::vector<MediaPresetMenuItem> items{{Role::title, mediaPresetTitle, {}, {}}};
    // Two presets give seven items: title, separator, two presets, separator, save and the delete
    // menu. None gives three: title, separator and save.
    if (!presetNames.empty()) {
        // A default item is a separator, as its role starts out as one.
        items.push_back({});
        for (const std::string& name : presetNames) items.push_back({Role::applyPreset, name, name, {}});
    }
    items.push_back({});
    items.push_back({Role::savePreset, saveMediaPresetTitle, {}, {}});
    if (!presetNames.empty()) {
        MediaPresetMenuItem deleteMenu{Role::deleteMenu, "Delete Preset", {}, {}};
        for (const std::string& name : presetNames) deleteMenu.submenu.push_back({Role::deletePreset, name, name, {}});
        items.push_back(std::move(deleteMenu));
    }
    return items;
}

std::vector<MediaPresetMenuItem> mediaPresetMenuModel(const std::shared_ptr<VarnelDatabase>& database) {
    std::vector<std::string> names;
    if (database) {
        try {
            names = MediaPresetStore(database).presetNames();
        } catch (const std::exception&) {
            names.clear();  // no presets rather than a message: the menu is rebuilt often
        }
    }
    return mediaPresetMenuModel(names);
}

}  // namespace palomir
