/*
 * Checks the version texts against the build's own macros, against temporary overrides of the app
 * info, and against tables of raw kernel releases and product-name files. Texts read from the real
 * machine are checked for form only, since their values differ from host to host.
 */
#include "diagnostics/version_strings.h"

#include <gtest/gtest.h>

#include "diagnostics/app_info.h"
#include "diagnostics/app_info_values.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// "N.N.N" with decimal numbers only.
bool isThreeNumbers(const std::string& text) {
    int dots = 0;
    bool digitBefore = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            ++dots;
            digitBefore = false;
        } else {
            return false;
        }
    }
    return dots == 2 && digitBefore;
}

TEST(VersionStrings, ThisBuildsValuesComeFromTheBuild) {
    const AppInfo info = AppInfo::thisBuild();
    EXPECT_EQ(info.bundleIdentifier, "com.Hollowmere.Palomir-Pro");
    EXPECT_EQ(appVersionString(), PALOMIR_APP_VERSION);
    EXPECT_TRUE(isThreeNumbers(appVersionString()));
    // The build number macro may be empty, which must read the same as no build number.
    const std::string build = PALOMIR_APP_BUILD_NUMBER;
    EXPECT_EQ(appBuildString(), build.empty() ? "unknown" : build);
}

TEST(VersionStrings, MissingValuesReadAsUnknown) {
    {
        ScopedAppInfoOverride info(AppInfo{"com.Hollowmere.Palomir-Pro", "2.4.1", std::nullopt});
        EXPECT_EQ(appVersionString(), "2.4.1");
        EXPECT_EQ(appBuildString(), "unknown");
        {
            // The inner override replaces the outer one whole: its missing version reads "unknown"
            // and does not fall back to "2.4.1". Leaving each scope must bring back the previous
            // values.
            ScopedAppInfoOverride inner(AppInfo{std::nullopt, std::nullopt, "318"});
            EXPECT_EQ(appVersionString(), "unknown");
            EXPECT_EQ(appBuildString(), "318");
        }
        EXPECT_EQ(appVersionString(), "2.4.1");
    }
    EXPECT_EQ(appVersionString(), PALOMIR_APP_VERSION);
}

TEST(VersionStrings, OsVersionAlwaysHasThreeNumbers) {
    const struct {
        std::string_view release;
        std::string_view expected;
    } rows[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"14.2", "14.2.0"},
        {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"},
        {"6", "6.0.0"},
        {"6.8-rc1", "6.8.0"},
        {"", "0.0.0"},
    };
    for (const auto& row : rows) EXPECT_EQ(osVersionFromRelease(row.release), row.expected) << row.release;
    EXPECT_TRUE(isThreeNumbers(osVersionString()));
}

TEST(VersionStrings, HardwareModelFromProductName) {
    testing::TempDir dir;
    // The "Board" row passes its length, 10, because a plain literal would end at the zero byte
    // and never test the cut. In the last row the stray byte FF must become the three-byte
    // replacement character, with the valid accented letter untouched.
    const struct {
        std::string_view content;
        std::string_view expected;
    } rows[] = {
        {"ThinkPad X1 Carbon Gen 9\n", "ThinkPad X1 Carbon Gen 9"},
        {std::string_view("Board\0junk", 10), "Board"},
        {"", "unknown"},
        {"\n", "unknown"},
        {"Caf\xC3\xA9 \xFF", "Caf\xC3\xA9 \xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        writeFileAtomically(dir / "product_name", row.content);
        EXPECT_EQ(hardwareModelFrom(dir / "product_name"), row.expected);
    }
    EXPECT_EQ(hardwareModelFrom(dir / "missing"), "unknown");
    // A host without a readable product name gives "unknown", which also passes.
    EXPECT_FALSE(hardwareModel().empty());
}

}  // namespace
}  // namespace palomir
