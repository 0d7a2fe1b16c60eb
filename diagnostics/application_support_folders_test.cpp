/*
 * Exercises folder resolution against a temporary data folder, where real directories are created,
 * removed and blocked by a file. The tests that touch the disk set up a TempHome first, since the
 * location is looked up again on each call. Edition names are checked both as a plain string rule
 * and through an installed AppInfo override.
 */
#include "diagnostics/application_support_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "diagnostics/app_info.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

TEST(ApplicationSupportFolders, FirstLogsCallCreatesTheWholeTree) {
    testing::TempHome home;
    const fs::path product = home.dataHome() / "Palomir";
    // This has to come before the first creating call, or the check that nothing exists yet would
    // fail.
    EXPECT_EQ(productSupportFolderURL(), product);
    EXPECT_FALSE(fs::exists(product)) << "naming the product folder must not create it";

    const auto logs = logsFolderURL();
    ASSERT_TRUE(logs);
    EXPECT_EQ(*logs, product / "Pro" / "Logs");
    EXPECT_TRUE(fs::is_directory(*logs));

    EXPECT_EQ(profilesFolderURL(), product / "Pro" / "profiles");
    EXPECT_EQ(compiledProfilesFolderURL(), product / "Pro" / "CompiledProfiles");
    EXPECT_EQ(crashReportsFolderURL(), product / "Pro" / "CrashReports");
    EXPECT_EQ(editionSupportFolder({"TestCharts"}), product / "Pro" / "TestCharts");
    // applicationSupportFolder adds no edition level, so Resources sits beside Pro.
    EXPECT_EQ(applicationSupportFolder({"Resources", "TestCharts"}), product / "Resources" / "TestCharts");
    EXPECT_TRUE(fs::is_directory(product / "Resources" / "TestCharts"));

    // Logs and crash reports hold file paths and input data; the data folder itself is not ours.
    const auto dataHomeMode = fs::status(home.dataHome()).permissions();
    // The tree is removed so that the next call makes each level itself: the product and edition
    // folders must come out owner-only too, while the data folder above them keeps its mode.
    fs::remove_all(product);
    ASSERT_TRUE(crashReportsFolderURL());
    for (const fs::path& made : {product, product / "Pro", product / "Pro" / "CrashReports"})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms(0700)) << made;
    EXPECT_EQ(fs::status(home.dataHome()).permissions(), dataHomeMode);
    ASSERT_TRUE(logsFolderURL());
    EXPECT_EQ(fs::status(*logs).permissions(), fs::perms(0700));
}

TEST(ApplicationSupportFolders, NoComponentsGivesTheProductFolderCreated) {
    testing::TempHome home;
    const auto folder = applicationSupportFolder({});
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home.dataHome() / "Palomir");
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST(ApplicationSupportFolders, RemovedFolderIsMadeAgain) {
    testing::TempHome home;
    const auto logs = logsFolderURL();
    ASSERT_TRUE(logs);
    // This takes the edition folder away as well, so the second call has three levels to make.
    fs::remove_all(home.dataHome() / "Palomir");
    EXPECT_EQ(logsFolderURL(), logs);
    EXPECT_TRUE(fs::is_directory(*logs));
}

TEST(ApplicationSupportFolders, RegularFileInPlaceOfEditionFolderGivesAbsentAndIsKept) {
    testing::TempHome home;
    const fs::path product = home.dataHome() / "Palomir";
    fs::create_directories(product);
    // The product folder exists, so the obstacle is met at the edition level, which all four calls
    // share.
    const fs::path blocker = product / "Pro";
    writeFileAtomically(blocker, "the user's own file");

    EXPECT_FALSE(profilesFolderURL());
    EXPECT_FALSE(compiledProfilesFolderURL());
    EXPECT_FALSE(logsFolderURL());
    EXPECT_FALSE(crashReportsFolderURL());
    EXPECT_TRUE(fs::is_regular_file(blocker));
    EXPECT_EQ(readFile(blocker), "the user's own file");
}

TEST(ApplicationSupportFolders, EditionNameFromBundleIdentifier) {
    // Trailing dots are dropped before the last dot is sought, so "com.example.Studio.." gives
    // Studio. The doubled dot in the middle has no effect because the result is the text after the
    // last dot.
    const struct {
        std::optional<std::string_view> identifier;
        std::string_view expected;
    } rows[] = {
        {"com.Hollowmere.Palomir-Pro", "Pro"},
        {"com.example.Studio", "Studio"},
        {"com.example.Studio.", "Studio"},
        {"com.example..Studio", "Studio"},
        {"com.example.Studio..", "Studio"},
        {"Solo", "Solo"},
        {"...", "Unknown"},
        {"", "Unknown"},
        {std::nullopt, "Unknown"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(editionNameFor(row.identifier), row.expected)
            << (row.identifier ? std::string(*row.identifier) : "(none)");
    }
    EXPECT_EQ(editionName(), "Pro");
}

TEST(ApplicationSupportFolders, OtherIdentifierPlacesFoldersUnderItsEdition) {
    testing::TempHome home;
    // The override lasts until the end of the test, and the edition name is read from it on each
    // call.
    ScopedAppInfoOverride info(AppInfo{"org.example.Lite", "1.0", std::nullopt});
    EXPECT_EQ(editionName(), "Lite");
    EXPECT_EQ(logsFolderURL(), home.dataHome() / "Palomir" / "Lite" / "Logs");
}

}  // namespace
}  // namespace palomir
