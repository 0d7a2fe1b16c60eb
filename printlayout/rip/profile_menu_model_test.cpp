/*
 * Checks the menu model against real files in a temporary directory. Small builders make
 * correction and quad profiles, which are written as JSON and then read back through the model's
 * own decoding. One test covers which items appear and in what order, the other runs a table of
 * contexts and compares the check marks. Items are looked up by title, so the file names chosen
 * here are part of the expectations.
 */
#include "printlayout/rip/profile_menu_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/testing/temp_home.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// The stored name "Warm" is not what the menu shows: the first test writes this profile as "Warm
// Baryta.vcp" and expects that title.
VarnelChromeProfile correctionProfile() {
    VarnelChromeProfile p;
    p.profileName = "Warm";
    p.kind = VarnelChromeProfile::Kind::correction;
    p.correctionCurve = std::vector<double>{0, 50, 100};
    return p;
}

// Without a curve name the model falls back to the file's title when it compares against the
// preset curve.
VarnelChromeProfile quadProfile(std::optional<std::string> curveName) {
    VarnelChromeProfile p;
    p.profileName = "Quad";
    p.kind = VarnelChromeProfile::Kind::quad;
    p.curveName = std::move(curveName);
    return p;
}

// The stream is a temporary, so the file is flushed and closed before the path is returned and
// read by the model.
fs::path write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

fs::path write(const fs::path& file, const VarnelChromeProfile& profile) { return write(file, *profile.jsonData()); }

std::vector<std::string> titles(const std::vector<ProfileMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.separator ? "---" : item.title);
    return out;
}

// Searches the top level only and throws for a missing title, which makes the test fail instead of
// comparing a wrong item. The returned reference is valid as long as the vector is.
const ProfileMenuItem& find(const std::vector<ProfileMenuItem>& items, const std::string& title) {
    for (const auto& item : items)
        if (item.title == title) return item;
    throw std::runtime_error("no item " + title);
}

TEST(ProfileMenuModel, TheLibraryPartShowsOnlyWhenTheLibraryListsFiles) {
    testing::TempDir dir;
    // The outer optional is filled and the inner one empty: the image is on the sheet without a
    // profile of its own.
    const ProfileMenuContext context{std::optional<TileProfile>{}, std::nullopt, false, "QTR quad"};
    const std::vector<std::string> fixed{chooseProfileTitle, manageLibraryTitle, "---", noCorrectionTitle,
                                         useSheetDefaultTitle};
    EXPECT_EQ(titles(profileMenuModel({}, context)), fixed);

    // Undecodable files, a FIFO and a missing file give no entries, but the heading stays.
    const auto broken = write(dir / "Broken.vcp", "{not json");
    // Opening a FIFO for reading normally waits for a writer, so this also shows that the reader
    // turns away non-regular files without hanging.
    const auto fifo = dir / "f.vcp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto onlyBroken = fixed;
    // The separator belongs to the library part, so it appears together with the heading even when
    // no file yields an entry.
    onlyBroken.insert(onlyBroken.begin(), {profileLibraryHeading, "---"});
    EXPECT_EQ(titles(profileMenuModel({broken, fifo, dir / "Gone.vcp"}, context)), onlyBroken);

    const auto warm = write(dir / "Warm Baryta.vcp", correctionProfile());
    const auto quad = write(dir / "Selenium.vcp", quadProfile(std::nullopt));
    // The broken file sits between two good ones to show that it is skipped without ending the
    // loop or disturbing the order.
    const auto items = profileMenuModel({warm, broken, quad}, context);
    auto full = fixed;
    full.insert(full.begin(), {profileLibraryHeading, "Warm Baryta", "Selenium \u2014 QTR quad", "---"});
    EXPECT_EQ(titles(items), full);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].indentation, 1);
    // A fatal check, because the lines below index both submenu items.
    ASSERT_EQ(items[1].submenu.size(), 2u);
    EXPECT_EQ(items[1].action, ProfileMenuAction::none);
    EXPECT_EQ(items[1].submenu[0].title, "Apply to This Image");
    EXPECT_EQ(items[1].submenu[0].action, ProfileMenuAction::libraryPresetForTile);
    EXPECT_EQ(items[1].submenu[1].title, "Apply to Whole Sheet");
    EXPECT_EQ(items[1].submenu[1].action, ProfileMenuAction::libraryPresetForSheet);
    EXPECT_EQ(items[1].submenu[1].file, warm);
    EXPECT_EQ(items[2].action, ProfileMenuAction::libraryPreset);
    EXPECT_EQ(items[2].file, quad);
    EXPECT_EQ(items[2].indentation, 1);
}

TEST(ProfileMenuModel, CheckMarksFollowTheImageTheSheetAndTheQuad) {
    testing::TempDir dir;
    const auto warm = write(dir / "Warm.vcp", correctionProfile());
    const auto named = write(dir / "Named.vcp", quadProfile("Sel_Warm"));
    const auto plain = write(dir / "Plain.vcp", quadProfile(std::nullopt));
    // The curve has points, so this counts as a correction and checks the file chooser item.
    const TileProfile warmTile{{0, 100}, "Warm"};
    // The empty curve is what makes this "no correction"; the name plays no part in that check
    // mark.
    const TileProfile none{{}, "None"};
    using S = ProfileMenuState;
    struct Case {
        const char* what;
        ProfileMenuContext context;
        std::vector<S> states;  // Warm, Named, Plain, Choose, No Correction, Use Sheet Default
    };
    // The first three states come from the library entries, the last three from the fixed items.
    // In "no correction" the default is still shown as mixed, because the image's own name "None"
    // does not match "Warm" but the default does. "Image gone" differs from "through the default"
    // in its empty outer optional, which leaves Use Sheet Default off.
    const std::vector<Case> cases{
        {"own correction",
         {std::optional<TileProfile>{warmTile}, std::nullopt, false, ""},
         {S::on, S::off, S::off, S::on, S::off, S::off}},
        {"through the default",
         {std::optional<TileProfile>{}, "Warm", false, ""},
         {S::mixed, S::off, S::off, S::off, S::off, S::on}},
        {"no correction",
         {std::optional<TileProfile>{none}, "Warm", false, ""},
         {S::mixed, S::off, S::off, S::off, S::on, S::off}},
        {"quad by curve name",
         {std::optional<TileProfile>{}, std::nullopt, true, "Sel_Warm"},
         {S::off, S::on, S::off, S::off, S::off, S::on}},
        {"quad by title",
         {std::optional<TileProfile>{}, std::nullopt, true, "Plain"},
         {S::off, S::off, S::on, S::off, S::off, S::on}},
        {"quad outside qtrPositive",
         {std::optional<TileProfile>{}, std::nullopt, false, "Plain"},
         {S::off, S::off, S::off, S::off, S::off, S::on}},
        {"image gone", {std::nullopt, std::nullopt, false, ""}, {S::off, S::off, S::off, S::off, S::off, S::off}},
    };
    for (const auto& c : cases) {
        // Names the table row in any failure message, since all rows share the one comparison
        // below.
        SCOPED_TRACE(c.what);
        const auto items = profileMenuModel({warm, named, plain}, c.context);
        const std::vector<S> states{find(items, "Warm").state,
                                    find(items, "Named \u2014 QTR quad").state,
                                    find(items, "Plain \u2014 QTR quad").state,
                                    find(items, chooseProfileTitle).state,
                                    find(items, noCorrectionTitle).state,
                                    find(items, useSheetDefaultTitle).state};
        EXPECT_EQ(states, c.states);
    }
}

}  // namespace
}  // namespace palomir
