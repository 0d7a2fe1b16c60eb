/*
 * Checks how colorModeMenuModel turns a profile catalogue, a printer name and the sheet's profile
 * path into a flat list of entries. One helper builds numbered profiles and another flattens
 * entries to strings, so order, nesting and separators can be compared at once. The test tries
 * catalogues on both sides of the size at which the list narrows, then an unknown profile and an
 * empty catalogue.
 */
#include "printlayout/color/color_mode_menu_model.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// The first `p900` names contain SC-P900 and the rest PRO-1000, so (21, 3) gives the printer three
// matches.
std::vector<ICCProfileInfo> catalogue(int count, int p900) {
    std::vector<ICCProfileInfo> list;
    for (int i = 0; i < count; ++i) {
        const std::string name = (i < p900 ? "SC-P900 Paper " : "PRO-1000 Paper ") + std::to_string(i);
        list.push_back({name, "/icc/" + name + ".icc"});
    }
    return list;
}

std::vector<std::string> titles(const std::vector<ColorModeMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.separator ? "-" : std::string(e.indentation, '>') + e.title);
    return out;
}

TEST(ColorModeMenuModelTest, ListsEveryProfileBelowTwentyOneElseThePrintersOwn) {
    // Twenty profiles are still listed in full: three paths, a separator and a header, then the
    // twenty, 25 entries.
    const auto whole = colorModeMenuModel(catalogue(20, 3), "Epson SC-P900", std::nullopt);
    ASSERT_EQ(whole.size(), 3u + 2u + 20u);
    EXPECT_TRUE(whole[4].header && !whole[4].enabled);
    EXPECT_EQ(whole[5].indentation, 1);
    EXPECT_EQ(whole[5].path, "/icc/SC-P900 Paper 0.icc");

    // One profile more and only the printer's three are listed; the search entry still counts all
    // 21.
    const auto narrowed = colorModeMenuModel(catalogue(21, 3), "Epson SC-P900", std::nullopt);
    EXPECT_EQ(titles(narrowed), (std::vector<std::string>{"Grayscale", "Color \u2014 Printer Manages Color (normal)",
                                                          "Off \u2014 No Color Management (targets only)", "-",
                                                          "Color \u2014 Application Managed", ">Epson SC-P900",
                                                          ">>SC-P900 Paper 0", ">>SC-P900 Paper 1", ">>SC-P900 Paper 2",
                                                          "-", "Search All Profiles\u2026 (21)"}));
    EXPECT_EQ(narrowed.back().tag, kSearchAllProfilesTag);
    EXPECT_TRUE(narrowed[5].header);

    // The sheet's own profile, unknown to the catalogue, gets an entry named after its file.
    const auto own = colorModeMenuModel(catalogue(2, 1), "Epson SC-P900", "/home/p/Custom Baryta v2.icc");
    EXPECT_EQ(own.back().title, "Custom Baryta v2");
    EXPECT_EQ(own.back().path, "/home/p/Custom Baryta v2.icc");
    EXPECT_EQ(own.back().indentation, 1);
    // Without profiles: the three paths alone.
    EXPECT_EQ(colorModeMenuModel({}, "Epson SC-P900", std::nullopt).size(), 3u);
}

}  // namespace
}  // namespace palomir
