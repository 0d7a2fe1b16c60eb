/*
 * Runs the folder functions against temporary homes and folders and checks the paths, permission
 * bits and contents left on disk. Variables are changed between calls within one test, which works
 * because they are read anew each time.
 */
#include "platform/foundation/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

TEST(Folders, ApplicationSupportFollowsXdgDataHomeAndIsCreated) {
    testing::TempHome home;
    const auto data = home.dataHome() / "nested";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(applicationSupportDirectory(), data);
    EXPECT_TRUE(std::filesystem::is_directory(data));

    // Both values count as unset, so the result falls back to the folder under HOME.
    for (const char* unusable : {"", "relative/path"}) {
        setenv("XDG_DATA_HOME", unusable, 1);
        EXPECT_EQ(applicationSupportDirectory(), home.root() / "home" / ".local/share") << unusable;
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(applicationSupportDirectory(), home.root() / "home" / ".local/share");
    EXPECT_TRUE(std::filesystem::is_directory(home.root() / "home" / ".local/share"));
    // The data variable is gone by now, but the config folder still follows its own.
    EXPECT_EQ(configDirectory(), home.configHome());
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(configDirectory(), home.root() / "home" / ".config");
}

TEST(Folders, PrivateTemporaryFoldersAndFiles) {
    const auto a = makePrivateTemporaryDirectory("palomir-folders");
    // The same prefix twice: only the random part keeps the names apart.
    const auto b = makePrivateTemporaryDirectory("palomir-folders");
    EXPECT_NE(a, b);
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask strips the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(a.filename().string().rfind("palomir-folders-", 0), 0u);

    const auto f = makeTemporaryFile("scan", ".tif", a);
    EXPECT_EQ(f.parent_path(), a);
    EXPECT_EQ(f.extension(), ".tif");
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

TEST(Folders, EnsureDirectoryNeverRemovesAFileInTheWay) {
    testing::TempDir dir;
    EXPECT_EQ(ensureDirectory(dir / "a" / "b"), dir / "a" / "b");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_EQ(ensureDirectory(dir / "a"), dir / "a");  // already there
    writeFileAtomically(dir / "file", "keep me");
    EXPECT_FALSE(ensureDirectory(dir / "file"));
    // mkdir passes over "file" because it exists, then fails on "below", since its parent is no
    // folder.
    EXPECT_FALSE(ensureDirectory(dir / "file" / "below"));
    EXPECT_EQ(readFile(dir / "file"), "keep me");
}

TEST(Folders, OwnerOnlyFoldersAreMadeWithoutTouchingTheOnesThere) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "there");
    // Set explicitly, because the mode create_directory gives depends on the umask.
    std::filesystem::permissions(dir / "there", std::filesystem::perms(0755));
    const auto made = dir / "there" / "new" / "deeper";
    EXPECT_EQ(ensureDirectory(made, FolderAccess::ownerOnly), made);
    EXPECT_EQ(std::filesystem::status(dir / "there").permissions(), std::filesystem::perms(0755));
    // The parent made along the way gets the narrow mode as well, not just the last folder.
    EXPECT_EQ(std::filesystem::status(dir / "there" / "new").permissions(), std::filesystem::perms(0700));
    EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms(0700));
}

}  // namespace
}  // namespace palomir
