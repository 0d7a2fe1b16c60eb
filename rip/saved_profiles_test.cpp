/*
 * Checks the listing of saved profiles against real files in a temporary home. TempHome comes
 * first in each test, so that the profiles folder is looked up inside it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "diagnostics/application_support_folders.h"
#include "platform/testing/temp_home.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {
namespace {

TEST(SavedProfilesTest, ListsProfilesByNameIgnoringCase) {
    testing::TempHome home;
    const auto folder = *profilesFolderURL();
    for (const char* name : {"Gamma.vcp", "beta.VCP", "notes.txt", ".hidden.vcp", "Alpha.vcp", ".vcp"})
        std::ofstream(folder / name) << "{}";
    // Entries are chosen by name alone, so this folder is listed like a file, while Inner.vcp one
    // level down is not.
    std::filesystem::create_directory(folder / "x.vcp");
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "Inner.vcp") << "{}";

    std::vector<std::string> names;
    for (const auto& path : VarnelChromeProfile::savedProfileURLs()) {
        EXPECT_EQ(path.parent_path(), folder);
        names.push_back(path.filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.vcp", "Alpha.vcp", "beta.VCP", "Gamma.vcp", "x.vcp"}));
}

TEST(SavedProfilesTest, UnavailableFolderGivesNothing) {
    testing::TempHome home;
    const auto folder = *profilesFolderURL();
    std::filesystem::remove_all(folder);
    // With a plain file in the folder's place there is no directory to read, and the result must
    // be an empty list.
    std::ofstream(folder) << "not a folder";
    EXPECT_TRUE(VarnelChromeProfile::savedProfileURLs().empty());
}

}  // namespace
}  // namespace palomir
