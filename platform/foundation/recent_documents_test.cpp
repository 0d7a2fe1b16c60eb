/*
 * Exercises the list on a settings file in a temporary folder, so the user's own list stays
 * untouched. The paths need not exist, because they are handled as text.
 */
#include "platform/foundation/recent_documents.h"

#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(RecentDocuments, MostRecentFirstEachOnceAtMostTen) {
    testing::TempDir dir;
    Settings settings(dir / "settings.json");
    RecentDocuments recent(settings);
    int changes = 0;
    auto token = NotificationCenter::shared().observe(RecentDocuments::kRecentDocumentsDidChange,
                                                      [&](const std::any&) { ++changes; });
    // Twelve notes leave 11 down to 2. Noting 5 again then gives 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
    for (int i = 0; i < 12; ++i) recent.noteNewRecentDocument("/photos/" + std::to_string(i) + ".tif");
    recent.noteNewRecentDocument("/photos/./5.tif");  // the same file again
    auto list = recent.recentDocuments();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], "/photos/5.tif");
    EXPECT_EQ(list[1], "/photos/11.tif");
    EXPECT_EQ(list[9], "/photos/2.tif");  // 0, 1 fell off; 5 moved up
    EXPECT_EQ(std::count(list.begin(), list.end(), "/photos/5.tif"), 1);
    // Twelve notes and the repeated one: moving an entry to the front counts as a change too.
    EXPECT_EQ(changes, 13);

    // A second Settings on the same file sees only what the first has already written to disk.
    Settings afterRestart(dir / "settings.json");
    RecentDocuments reread(afterRestart);
    EXPECT_EQ(reread.recentDocuments(), list);

    recent.removeRecentDocument("/photos/11.tif");
    EXPECT_EQ(recent.recentDocuments().size(), 9u);
    recent.clearRecentDocuments();
    EXPECT_EQ(recent.recentDocuments(), Paths{});
}

TEST(RecentDocuments, RelativePathsAreStoredAbsolute) {
    testing::TempDir dir;
    Settings settings(dir / "settings.json");
    RecentDocuments recent(settings);
    recent.noteNewRecentDocument("curves/a.quad");
    EXPECT_EQ(recent.recentDocuments(), Paths{std::filesystem::current_path() / "curves/a.quad"});
}

}  // namespace
}  // namespace palomir
