/*
 * Exercises seeding, listing and the remembered profile against real files in temporary folders.
 * The fixture points the resource folder at a temporary directory through the environment and
 * takes the library folder from the application's own lookup, so the argument-free calls run their
 * full path. Tests ship files into the built-in folder or write straight into the library, then
 * compare names and contents. The ordering test needs no files, as sorting looks only at the
 * paths.
 */
#include "profiles/library/profile_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/settings.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

// Sorted, because a directory iterator returns entries in no fixed order.
std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
    auto out = names(paths);
    std::sort(out.begin(), out.end());
    return out;
}

class ProfileLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // builtIn must exist before ship writes into it.
        fs::create_directories(builtIn);
        ::setenv("PALOMIR_RESOURCE_DIR", resources.path().c_str(), 1);
        library = *profilesFolderURL();
    }
    void TearDown() override {
        ::unsetenv("PALOMIR_RESOURCE_DIR");
        // Cleared together with the environment variable, so that neither carries over into the
        // next test.
        Settings::shared().remove(ProfileLibrary::lastOpenedProfileKey);
    }
    void ship(const std::string& name, const std::string& content) { writeFileAtomically(builtIn / name, content); }

    testing::TempHome home;
    testing::TempDir resources;
    // Initialised from resources, so it has to be declared after it.
    fs::path builtIn = resources / "BuiltInProfiles";
    fs::path library;
};

TEST_F(ProfileLibraryTest, SeedingCopiesProfilesAndNeverReplaces) {
    // An upper-case extension and a hidden file must both be copied; the .txt file must not.
    ship("Neutral.PLM", "neutral");
    ship("Neutral.plmx", "compiled");
    ship(".x.plm", "hidden");
    ship("ReadMe.txt", "read me");
    EXPECT_EQ(ProfileLibrary::builtInProfilesFolder(), builtIn);
    ProfileLibrary::seedBuiltInProfiles();
    EXPECT_EQ(folderNames(library), (std::vector<std::string>{".x.plm", "Neutral.PLM", "Neutral.plmx"}));
    EXPECT_EQ(readFile(library / "Neutral.PLM"), "neutral");

    // The second seeding meets one changed and one deleted file: the changed one keeps the user's
    // content, the deleted one comes back.
    writeFileAtomically(library / "Neutral.plmx", "user's own");
    fs::remove(library / ".x.plm");
    ProfileLibrary::seedBuiltInProfiles();
    EXPECT_EQ(folderNames(library), (std::vector<std::string>{".x.plm", "Neutral.PLM", "Neutral.plmx"}));
    EXPECT_EQ(readFile(library / "Neutral.plmx"), "user's own");
    EXPECT_EQ(readFile(library / ".x.plm"), "hidden");
}

TEST_F(ProfileLibraryTest, FailedCopyLeavesNothingAndIsRetried) {
    ship("Big.plm", std::string(64 * 1024, 'x'));
    {
        // The limit of 1024 bytes makes the 64 KiB copy fail part-way. It ends with this block, so
        // the second seeding can succeed.
        testing::FileSizeLimit limit(1024);
        ProfileLibrary::seedBuiltInProfiles();
    }
    // Empty means that no temporary file is left behind either.
    EXPECT_TRUE(fs::is_empty(library));
    ProfileLibrary::seedBuiltInProfiles();
    EXPECT_EQ(fs::file_size(library / "Big.plm"), 64u * 1024);
}

TEST_F(ProfileLibraryTest, MissingFoldersSeedNothing) {
    fs::remove_all(builtIn);
    ProfileLibrary::seedBuiltInProfiles();
    EXPECT_TRUE(fs::is_empty(library));
}

TEST_F(ProfileLibraryTest, ListingAndDefaultProfile) {
    EXPECT_TRUE(ProfileLibrary::profileURLs().empty());
    EXPECT_FALSE(ProfileLibrary::defaultProfileURL());
    // Mixed letter case checks the order; the .plmx and .txt files must not be listed, and neither
    // must the .plm in the subfolder.
    for (const char* name : {"b.plm", "A.plm", "c.plm", "A.plmx", "notes.txt", "Warm Split.2.plm", "Warm Split.plm"})
        writeFileAtomically(library / name, "{}");
    fs::create_directory(library / "sub");
    writeFileAtomically(library / "sub" / "deep.plm", "{}");
    EXPECT_EQ(names(ProfileLibrary::profileURLs()),
              (std::vector<std::string>{"A.plm", "b.plm", "c.plm", "Warm Split.plm", "Warm Split.2.plm"}));

    // With a remembered path that no longer exists, the default falls back to the first listed
    // profile.
    Settings::shared().setString(ProfileLibrary::lastOpenedProfileKey, (library / "gone.plm").string());
    EXPECT_FALSE(ProfileLibrary::lastOpenedProfileURL());
    EXPECT_EQ(ProfileLibrary::defaultProfileURL(), library / "A.plm");
    EXPECT_TRUE(Settings::shared().contains(ProfileLibrary::lastOpenedProfileKey));  // a stale path stays

    // An existing remembered profile wins over A.plm, although that one sorts first.
    ProfileLibrary::setLastOpenedProfileURL(library / "c.plm");
    EXPECT_EQ(Settings::shared().getString(ProfileLibrary::lastOpenedProfileKey), (library / "c.plm").string());
    EXPECT_EQ(ProfileLibrary::defaultProfileURL(), library / "c.plm");
    ProfileLibrary::setLastOpenedProfileURL(std::nullopt);
    EXPECT_FALSE(Settings::shared().contains(ProfileLibrary::lastOpenedProfileKey));
    EXPECT_FALSE(ProfileLibrary::lastOpenedProfileURL());
}

TEST(ProfileLibraryOrder, FileNameOrder) {
    // "E" comes before "e" in the input and must stay there, since the two compare equal. The
    // bytes C3 A9 are "é" in UTF-8. Extensions differ on purpose, as they play no part in the
    // order.
    std::vector<fs::path> urls = {"/p/z.plm", "/p/\xC3\xA9.vcp", "/p/f.vcp", "/p/E.plm", "/p/e.plm", "/p/d.plm"};
    ProfileLibrary::sortByFileName(urls);
    // "é" sits next to "e"; names that compare equal keep their order.
    EXPECT_EQ(names(urls), (std::vector<std::string>{"d.plm", "E.plm", "e.plm", "\xC3\xA9.vcp", "f.vcp", "z.plm"}));
}

}  // namespace
}  // namespace palomir
