/*
 * Checks the label names and colours against the real shared settings, including what is written
 * there. Each test starts without stored names, changes them through ColorLabelStore or puts JSON
 * in directly, and then reads the result back.
 */
#include "store/color_label_store.h"

#include <gtest/gtest.h>

#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

class ColorLabelStoreTest : public ::testing::Test {
protected:
    // The settings object is shared by the whole process, so the key is removed before and after
    // each test; otherwise names from one would show up in another.
    void SetUp() override { Settings::shared().remove(ColorLabelStore::settingsKey); }
    void TearDown() override { Settings::shared().remove(ColorLabelStore::settingsKey); }
};

TEST_F(ColorLabelStoreTest, BuiltInLabels) {
    struct Case {
        int label;
        const char* display;
        const char* defaultName;
        std::optional<LabelColor> color;
    };
    // 0 and 8 lie just outside the valid range. They show "None", but their default name is empty
    // and they have no colour.
    const Case cases[] = {
        {0, "None", "", std::nullopt},
        {1, "Red", "Red", LabelColor{0.88, 0.31, 0.23, 1}},
        {2, "Orange", "Orange", LabelColor{0.88, 0.54, 0.18, 1}},
        {3, "Yellow", "Yellow", LabelColor{0.85, 0.70, 0.19, 1}},
        {4, "Green", "Green", LabelColor{0.31, 0.65, 0.36, 1}},
        {5, "Blue", "Blue", LabelColor{0.24, 0.49, 0.71, 1}},
        {6, "Purple", "Purple", LabelColor{0.48, 0.37, 0.65, 1}},
        {7, "Gray", "Gray", LabelColor{0.54, 0.54, 0.58, 1}},
        {8, "None", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorLabelStore::displayName(c.label), c.display);
        EXPECT_EQ(ColorLabelStore::defaultName(c.label), c.defaultName);
        EXPECT_EQ(ColorLabelStore::color(c.label), c.color) << c.label;
    }
}

TEST_F(ColorLabelStoreTest, RenamingTrimsAndBlanksRemove) {
    ColorLabelStore::setCustomName("  Client proofs \n", 1);
    ColorLabelStore::setCustomName("  x ", 2);
    EXPECT_EQ(ColorLabelStore::displayName(1), "Client proofs");
    EXPECT_EQ(ColorLabelStore::customName(2), "x");
    // A blank name removes the stored "x", so the built-in name returns.
    ColorLabelStore::setCustomName("   ", 2);
    EXPECT_EQ(ColorLabelStore::displayName(2), "Orange");
    // Label 9 is out of range: the call must leave the map alone, as the next check shows.
    ColorLabelStore::setCustomName("ignored", 9);
    EXPECT_EQ(ColorLabelStore::customNames(), (std::map<std::string, std::string>{{"1", "Client proofs"}}));
}

TEST_F(ColorLabelStoreTest, ForeignValuesReadAsNoNamesAndAreReplaced) {
    // The number under "2" spoils the whole object, so the proper string under "1" is not used
    // either.
    Settings::shared().setJson(ColorLabelStore::settingsKey, Json::object({{"1", "A"}, {"2", 3}}));
    EXPECT_TRUE(ColorLabelStore::customNames().empty());
    EXPECT_EQ(ColorLabelStore::displayName(1), "Red");
    ColorLabelStore::setCustomName("Keep", 3);
    // The write starts from an empty map, so "1" and "2" are gone and only the new name remains.
    EXPECT_EQ(Settings::shared().getJson(ColorLabelStore::settingsKey), Json::object({{"3", "Keep"}}));
}

TEST_F(ColorLabelStoreTest, MergingKeepsTheUsersNames) {
    ColorLabelStore::mergeImportedNames({});
    EXPECT_FALSE(Settings::shared().contains(ColorLabelStore::settingsKey));  // nothing written
    ColorLabelStore::setCustomName("Mine", 1);
    // One entry for each outcome: "1" is already taken, "3" is free and gets added, and "4" is
    // empty and skipped.
    ColorLabelStore::mergeImportedNames({{"1", "Theirs"}, {"3", "Imported"}, {"4", ""}});
    EXPECT_EQ(ColorLabelStore::customNames(), (std::map<std::string, std::string>{{"1", "Mine"}, {"3", "Imported"}}));
}

}  // namespace
}  // namespace palomir
