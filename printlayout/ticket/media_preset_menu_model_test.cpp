/*
 * Checks the menu model from plain name lists, from a null database and from a real store in a
 * temporary folder. Most checks compare flattened titles; the last test compares whole items,
 * because there the titles alone cannot tell a preset from a fixed item.
 */
#include "printlayout/ticket/media_preset_menu_model.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"
#include "store/media_preset_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using Role = MediaPresetMenuItem::Role;

std::vector<std::string> titles(const std::vector<MediaPresetMenuItem>& items) {
    std::vector<std::string> out;
    // A separator has an empty title, so it gets a visible mark to show its place in the list.
    for (const auto& item : items) out.push_back(item.role == Role::separator ? "---" : item.title);
    return out;
}

TEST(MediaPresetMenuModel, WithoutPresetsOnlyTheTitleAndSave) {
    const std::vector<std::string> expected{"Media Preset\u2026", "---", "Save Current Settings as Preset\u2026"};
    // The argument types are spelled out to pick the overload: the first call takes names, the
    // second a null database.
    EXPECT_EQ(titles(mediaPresetMenuModel(std::vector<std::string>{})), expected);
    EXPECT_EQ(titles(mediaPresetMenuModel(std::shared_ptr<VarnelDatabase>{})), expected);
}

TEST(MediaPresetMenuModel, ListsTheStoresPresetsIgnoringCaseWithADeleteSubmenu) {
    testing::TempDir dir;
    auto db = VarnelDatabase::open((dir / "Varnel.sqlite").string());
    VarnelStore::migrate(*db);
    MediaPresetStore store{db};
    // Saved out of order and in mixed case, so the expected Alpha, beta, gamma can only come from
    // a sort that ignores case.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        MediaPreset preset;
        preset.name = name;
        store.save(preset);
    }
    const auto items = mediaPresetMenuModel(db);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Media Preset\u2026", "---", "Alpha", "beta", "gamma", "---",
                                                       "Save Current Settings as Preset\u2026", "Delete Preset"}));
    EXPECT_EQ(titles(items.back().submenu), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    for (const auto& item : items.back().submenu) EXPECT_EQ(item.role, Role::deletePreset);
}

// A preset may carry a fixed item's title; its items still name the preset.
TEST(MediaPresetMenuModel, ItemsCarryTheirRoleAndPresetNameWhateverTheTitle) {
    const std::string save = saveMediaPresetTitle;
    const std::string title = mediaPresetTitle;
    const auto items = mediaPresetMenuModel(std::vector<std::string>{title, save});
    // Indexes are 0 title, 1 separator, 2 and 3 the presets, 4 separator, 5 save and 6 the delete
    // menu.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].role, Role::title);
    EXPECT_EQ(items[2], (MediaPresetMenuItem{Role::applyPreset, title, title, {}}));
    EXPECT_EQ(items[3], (MediaPresetMenuItem{Role::applyPreset, save, save, {}}));
    EXPECT_EQ(items[5].role, Role::savePreset);
    // Item 3 has the same title as this one; the role and the empty preset name tell them apart.
    EXPECT_TRUE(items[5].presetName.empty());
    EXPECT_EQ(items[6].submenu[1], (MediaPresetMenuItem{Role::deletePreset, save, save, {}}));
}

}  // namespace
}  // namespace palomir
