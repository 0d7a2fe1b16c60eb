/*
 * Takes marks from the process-wide watch, changes real folders on disk and asks whether the marks
 * still hold. Each round follows the order callers must keep: mark first, then change, then ask.
 * Tests skip themselves where the temporary folder gets no mark, since nothing could be observed
 * there.
 */
#include "platform/foundation/folder_change_watch.h"

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed before the function returns and its
// events are already pending.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Whether the test folder lies where the watch is meant to work (the build machines' disks).
bool watchable(const fs::path& folder) { return FolderChangeWatch::shared().mark(folder / "probe").has_value(); }

TEST(FolderChangeWatch, EveryKindOfChangeInTheFolderShows) {
    testing::TempDir dir;
    // The probe file need not exist, as only its folder is watched. Asking also starts that watch,
    // which the marks below then reuse.
    if (!watchable(dir.path())) GTEST_SKIP() << "the temporary folder is not on a local file system";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"rewritten with the same size", [](const fs::path& f) { write(f, "other"); }},
        {"appended to", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }},
        {"touched",
         [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(2)); }},
        {"replaced by a rename",
         [](const fs::path& f) {
             // Creating "new" already counts as a change in the folder; the rename adds its own
             // events.
             write(f.parent_path() / "new", "12345");
             fs::rename(f.parent_path() / "new", f);
         }},
        {"removed", [](const fs::path& f) { fs::remove(f); }},
        {"a neighbour created", [](const fs::path& f) { write(f.parent_path() / "neighbour", "x"); }},
    };
    FolderChangeWatch& watch = FolderChangeWatch::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "photo.tif";
        write(file, "12345");
        // Clears what an earlier round left. This and the write above must come before the mark,
        // which first reads all pending events so that the setup is not counted against it.
        fs::remove(dir / "neighbour");
        const auto mark = watch.mark(file);
        ASSERT_TRUE(mark);
        EXPECT_TRUE(watch.unchangedSince(*mark));
        EXPECT_TRUE(watch.unchangedSince(*mark));  // reading the file changes nothing
        c.change(file);
        EXPECT_FALSE(watch.unchangedSince(*mark));
        // A change spoils the old mark but not the watch: the new mark has the same folder number
        // and a higher change count.
        const auto again = watch.mark(file);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->folder, mark->folder);
        EXPECT_TRUE(watch.unchangedSince(*again));
    }
}

TEST(FolderChangeWatch, AFolderRemovedOrMovedAwayIsNeverUnchanged) {
    testing::TempDir dir;
    if (!watchable(dir.path())) GTEST_SKIP() << "the temporary folder is not on a local file system";
    FolderChangeWatch& watch = FolderChangeWatch::shared();
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "removed");
        const fs::path folder = dir / "shoot";
        fs::create_directory(folder);
        const auto mark = watch.mark(folder / "a.jpg");
        ASSERT_TRUE(mark);
        if (moved) {
            // The kernel watch follows the folder to its new name, so the folder created under the
            // old name is a different one to it.
            fs::rename(folder, dir / "elsewhere");
            fs::create_directory(folder);
            EXPECT_FALSE(watch.unchangedSince(*mark));
            // The name now holds another folder, which gets a watch of its own.
            const auto fresh = watch.mark(folder / "a.jpg");
            ASSERT_TRUE(fresh);
            // Numbers are never reused, so the old mark cannot match the new folder by chance.
            EXPECT_NE(fresh->folder, mark->folder);
            fs::remove_all(dir / "elsewhere");
        } else {
            fs::remove_all(folder);
            // The removal made the watch forget the folder, and a mark with an unknown number
            // counts as changed.
            EXPECT_FALSE(watch.unchangedSince(*mark));
        }
        fs::remove_all(folder);
    }
}

TEST(FolderChangeWatch, PathsItCannotVouchForGetNoMark) {
    testing::TempDir dir;
    if (!watchable(dir.path())) GTEST_SKIP() << "the temporary folder is not on a local file system";
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    FolderChangeWatch& watch = FolderChangeWatch::shared();
    EXPECT_FALSE(watch.mark(dir / "link" / "a.jpg"));                  // a link could be pointed elsewhere
    EXPECT_FALSE(watch.mark(dir / "real" / ".." / "real" / "a.jpg"));  // not in normal form
    EXPECT_FALSE(watch.mark("real/a.jpg"));                            // relative
    // The folder is missing here, which is refused; a missing file alone is not.
    EXPECT_FALSE(watch.mark(dir / "missing" / "a.jpg"));
    EXPECT_FALSE(watch.mark("/proc/self/status"));  // not a local disk's file system
    // The same folder by its plain path gets a mark, so the refusals above come from how the path
    // was written.
    EXPECT_TRUE(watch.mark(dir / "real" / "a.jpg"));
}

}  // namespace
}  // namespace palomir
