/*
 * Checks the profile scan, the header test, the normalized keys and the searches against small
 * profiles written into temporary folders. Two outside readers, Little CMS and Argyll's iccdump,
 * confirm that the fixtures are what the tests take them for. The matching tests work on made-up
 * names and paths and touch no files.
 */
#include "printlayout/ticket/icc_profile_catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"
#include "printlayout/ticket/test_support/icc_fixtures.h"

namespace palomir {
namespace {

using icc_fixtures::Kind;
using icc_fixtures::writeProfile;

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> names(const std::vector<ICCProfileInfo>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.name);
    return out;
}

TEST(ICCProfileCatalog, FindsRGBPrinterProfilesOnly) {
    testing::TempDir tree;
    const auto system = tree / "system";
    const auto user = tree / "user";
    writeProfile(system / "Beta P900 Matte.icc");
    writeProfile(system / "EPSON" / "glossy.ICM");  // upper-case extension, in a sub-folder
    writeProfile(system / "both.icc");
    writeProfile(system / "Gray Printer.icc", Kind::printerGray);
    writeProfile(system / "CMYK Press.icc", Kind::printerCMYK);
    writeProfile(system / "Monitor.icc", Kind::monitorRGB);
    // The file's own name has no leading dot, so only the refusal to enter the hidden folder keeps
    // it out.
    writeProfile(system / ".hidden" / "Hidden.icc");
    writeProfile(system / ".dotfile.icc");
    // The same contents as the accepted profiles: the extension alone excludes it from the scan,
    // while the header test further down does not look at the extension.
    writeProfile(system / "profile.txt");
    // Cut one byte below the 20 that the header test needs, in the middle of the colour space
    // field.
    writeFileAtomically(system / "short.icc", icc_fixtures::profileBytes(Kind::printerRGB).substr(0, 19));
    ASSERT_EQ(::mkfifo((system / "x.icc").c_str(), 0600), 0);  // must not hang the scan
    // Differs from the system folder's both.icc only in case, to show what happens to names that
    // compare equal.
    writeProfile(user / "Both.icc");
    writeProfile(user / "alpha.icc");
    std::filesystem::create_directory_symlink(system / "EPSON", user / "linked");     // not followed
    std::filesystem::create_symlink(system / "both.icc", user / "link to both.icc");  // followed

    // The last folder doesn't exist and must not disturb the results of the others. "alpha" from
    // the second folder comes first, so the sort runs over all folders together.
    const auto found = ICCProfileCatalog::printerProfiles({system, user, tree / "missing"});
    // Case-blind order; equal names keep the system root's first.
    EXPECT_EQ(names(found),
              (std::vector<std::string>{"alpha", "Beta P900 Matte", "both", "Both", "glossy", "link to both"}));
    EXPECT_EQ(found[2].path, (system / "both.icc").string());
    EXPECT_EQ(found[4].path, (system / "EPSON" / "glossy.ICM").string());

    // Little CMS reads every well-formed fixture the way the header test does.
    for (const char* file : {"Beta P900 Matte.icc", "EPSON/glossy.ICM", "Gray Printer.icc", "CMYK Press.icc",
                             "Monitor.icc", "profile.txt"})
        EXPECT_EQ(ICCProfileCatalog::isPrinterProfile(system / file), icc_fixtures::lcmsSaysPrinterRGB(system / file))
            << file;
    // The short file and the FIFO are checked apart from the comparison with Little CMS, which
    // covers complete profiles.
    EXPECT_FALSE(ICCProfileCatalog::isPrinterProfile(system / "short.icc"));
    EXPECT_FALSE(ICCProfileCatalog::isPrinterProfile(system / "x.icc"));
}

TEST(ICCProfileCatalog, ArgyllReadsTheFixtureAsAnRGBOutputProfile) {
    testing::TempDir tree;
    writeProfile(tree / "p.icc");
    ProcessRunner iccdump;
    iccdump.executable = "iccdump";
    iccdump.arguments = {"-v", "1", (tree / "p.icc").string()};
    auto result = iccdump.run();
    // Exit status 127 is taken to mean that the tool is absent. The test has to skip before the
    // expectations, which would fail without any output.
    if (result.exitStatus == 127) GTEST_SKIP() << "iccdump is not installed";
    EXPECT_NE(result.standardOutput.find("Device Class = Output"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("Color Space  = RGB"), std::string::npos) << result.standardOutput;
}

TEST(ICCProfileCatalog, TheFoldersAreTheFreedesktopOnes) {
    // Must exist before the folders are asked for, so that the data folder lies in the temporary
    // home.
    testing::TempHome home;
    const auto folders = ICCProfileCatalog::profileFolders();
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0], "/usr/share/color/icc");
    EXPECT_EQ(folders[1], "/usr/local/share/color/icc");
    EXPECT_EQ(folders[2], home.dataHome() / "icc");
    EXPECT_EQ(folders[3], homeDirectory() / ".color" / "icc");
    writeProfile(home.dataHome() / "icc" / "Mine P900.icc");
    const auto all = ICCProfileCatalog::printerProfiles();
    // The scan also covers the machine's real system folders, whose contents vary, so the test
    // counts its own profile instead of comparing the whole list.
    EXPECT_EQ(std::count(all.begin(), all.end(),
                         ICCProfileInfo{"Mine P900", (home.dataHome() / "icc" / "Mine P900.icc").string()}),
              1);
}

TEST(ICCProfileCatalog, KeysAndModelTokens) {
    // The accented capital stays, ß becomes SS when upper-cased, and the spaces, hyphen and comma
    // disappear.
    EXPECT_EQ(ICCProfileCatalog::normalizedKey("Épson ß-P900, matte"), "ÉPSONSSP900MATTE");
    EXPECT_EQ(ICCProfileCatalog::normalizedKey(" -,/ "), "");
    using Tokens = std::vector<std::string>;
    // In "SC-P900 / R2400" the tokens come from two matches, SCP900 and R2400. Among equal lengths
    // the text decides: 2400 precedes P900 because digits sort before letters, although P900
    // belongs to the earlier match.
    const std::pair<const char*, Tokens> cases[] = {
        {"XY-P900", {"XYP900", "YP900", "P900"}},
        {"MODELXPRO3880", {"XPRO3880", "PRO3880", "RO3880", "O3880", "3880"}},
        {"AB1234567", {"AB1234", "B1234", "1234"}},  // "567" is a match too short for a token
        {"SC-P900 / R2400", {"SCP900", "CP900", "R2400", "2400", "P900"}},
        {"Epson SC-P900", {"NSCP900", "SCP900", "CP900", "P900"}},  // leftmost: up to four letters before
        {"Office Printer", {}},
        {"", {}},
    };
    for (const auto& [name, tokens] : cases) EXPECT_EQ(ICCProfileCatalog::modelTokens(name), tokens) << name;
}

TEST(ICCProfileCatalog, MatchingAndFiltering) {
    const std::vector<ICCProfileInfo> list = {
        {"P900 Matte", "/icc/P900 Matte.icc"},
        {"Velvet", "/icc/SC-P900/Velvet.icc"},  // the model only in its folder
        {"P900 Luster", "/icc/P900 Luster.icc"},
        {"R2400 Matte", "/icc/R2400 Matte.icc"},
    };
    // P900 is the token that ties all three together; Velvet has it only through its path. The
    // result keeps the order of the list and is not sorted again.
    EXPECT_EQ(names(ICCProfileCatalog::profiles(list, "Epson SC-P900")),
              (std::vector<std::string>{"P900 Matte", "Velvet", "P900 Luster"}));
    EXPECT_EQ(ICCProfileCatalog::profiles(list, "Office Printer"), std::vector<ICCProfileInfo>{});

    // Only spaces and tabs separate words. A comma or hyphen inside a word just vanishes, so
    // "matte,p900" looks for MATTEP900, which no key holds, while "sc-p900" looks for SCP900.
    const std::pair<const char*, std::vector<std::string>> queries[] = {
        {"p900  matte", {"P900 Matte"}},
        {"\tmatte ", {"P900 Matte", "R2400 Matte"}},
        {",", {"P900 Matte", "Velvet", "P900 Luster", "R2400 Matte"}},
        {"", {"P900 Matte", "Velvet", "P900 Luster", "R2400 Matte"}},
        {"p900,matte", {"P900 Matte"}},  // one piece: P900MATTE
        {"matte,p900", {}},
        {"sc-p900", {"Velvet"}},
    };
    std::vector<std::string> keys;
    for (const auto& p : list) keys.push_back(ICCProfileCatalog::profileKey(p));
    // Each query runs through both searches, which must agree; the indices are turned back into
    // names through the list that the keys were made from.
    for (const auto& [query, expected] : queries) {
        EXPECT_EQ(names(ICCProfileCatalog::filter(list, query)), expected) << query;
        std::vector<std::string> viaKeys;
        for (size_t i : ICCProfileCatalog::filterKeys(keys, query)) viaKeys.push_back(list[i].name);
        EXPECT_EQ(viaKeys, expected) << query;
    }
}

}  // namespace
}  // namespace palomir
