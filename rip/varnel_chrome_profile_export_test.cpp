/*
 * Checks the .quad text, saving into the profile library and editing the print resolution. The
 * text tests split the output into lines and address them by index, and one feeds them back
 * through the quad reader. The save tests run in a temporary home and collect log messages, since
 * whether a failure is logged is part of what they check. The failed write is provoked in a forked
 * child, so that its file-size limit can't affect the other tests.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>

#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_files.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/temp_home.h"
#include "rip/test_support/rip_test_support.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {
namespace {

using Profile = VarnelChromeProfile;
using rip_test::ramp;

// Keeps only text that ends in a newline; an unfinished last line would be dropped. That suits
// quadText, which ends each line with one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// Leaves name and notes unset, so the comment line falls back to profileName unless a test sets
// one of them.
Profile quadProfile(std::vector<std::string> inkList, std::vector<std::vector<double>> curves) {
    Profile p;
    p.kind = Profile::Kind::quad;
    p.profileName = "Selenium";
    p.inkList = std::move(inkList);
    p.quadCurves = std::move(curves);
    return p;
}

TEST(VarnelChromeProfileExportTest, QuadTextOfACurveSet) {
    std::vector<double> k = ramp(65535);
    // Entries 1 to 7 cover each way a value can leave the range or need rounding: too large,
    // negative, a half, just under a half, NaN and both infinities.
    k[1] = 70000;
    k[2] = -3;
    k[3] = 12.5;
    k[4] = 12.49;
    k[5] = std::numeric_limits<double>::quiet_NaN();
    k[6] = std::numeric_limits<double>::infinity();
    k[7] = -std::numeric_limits<double>::infinity();
    const std::vector<double> zeros(256, 0.0);
    Profile p =
        quadProfile({"# K Curve", "# C Curve", "# M Curve", "# Y Curve", "# LC Curve", "# LM Curve", "# LK Curve"},
                    {k, zeros, zeros, zeros, zeros, zeros, ramp(30000)});
    p.notes = "first line\nsecond line";
    auto text = p.quadText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->back(), '\n');
    EXPECT_NE(text->substr(text->size() - 2), "\n\n");
    auto l = lines(*text);
    // One header line, two lines of notes, then seven blocks of a heading and 256 values: 1802
    // lines in all.
    ASSERT_EQ(l.size(), 1u + 2u + 7u * 257u);
    EXPECT_EQ(l[0], "## QuadToneRIP K,C,M,Y,LC,LM,LK");
    EXPECT_EQ(l[1], "# first line");
    EXPECT_EQ(l[2], "# second line");
    EXPECT_EQ(l[3], "# K Curve");
    EXPECT_EQ(std::vector<std::string>(l.begin() + 4, l.begin() + 12),
              (std::vector<std::string>{"0", "65535", "0", "13", "12", "0", "65535", "0"}));
    // Six blocks of 257 lines lie between the first heading at index 3 and this one.
    EXPECT_EQ(l[3 + 6 * 257], "# LK Curve");

    // The quad reader gets back the integer curves.
    const QuadDataFile quad = quad_test::loadedQuad(l);
    ASSERT_TRUE(quad.inputQuadCurveArray);
    const auto& read = *quad.inputQuadCurveArray;
    ASSERT_EQ(read.size(), 7u);
    // The reader must return the rounded integers, not the original fractions, so the expected
    // value repeats the rounding.
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(read[6][i], std::floor(ramp(30000)[i] + 0.5)) << i;
    EXPECT_EQ(read[0][1], 65535);
}

TEST(VarnelChromeProfileExportTest, QuadTextCases) {
    auto twoInks = quadProfile({"# K Curve", "# LK Curve"}, {ramp(1), ramp(2)}).quadText();
    ASSERT_TRUE(twoInks);
    EXPECT_EQ(lines(*twoInks)[0], "## QuadToneRIP K,LK");
    EXPECT_EQ(lines(*twoInks)[2], "# K Curve");
    // The first heading is at index 2 and its 256 values fill 3 to 258, so the second heading is
    // at 259.
    EXPECT_EQ(lines(*twoInks)[3 + 256], "# LK Curve");

    Profile unnamed = quadProfile({"# K Curve"}, {ramp(100)});
    // Empty notes count as absent, so the generated title is used; name takes precedence over
    // profileName once it is set.
    unnamed.notes = "";
    EXPECT_EQ(lines(*unnamed.quadText())[1], "# VarnelChrome Profile Selenium");
    unnamed.name = "RipName";
    EXPECT_EQ(lines(*unnamed.quadText())[1], "# VarnelChrome Profile RipName");

    Profile grayK;
    grayK.inputs = std::map<std::string, InkCurves>{{"Gray", {{"K", ramp(65535)}}}};
    // Only K has a curve, yet the derived set lists the four inks of the channel order that was
    // chosen.
    EXPECT_EQ(lines(*grayK.quadText())[0], "## QuadToneRIP K,C,M,Y");

    // Lists of unequal length fall back to the grayscale route.
    Profile mismatched = quadProfile({"# K Curve", "# C Curve", "# M Curve", "# Y Curve"}, {ramp(1), ramp(1), ramp(1)});
    mismatched.inputs = grayK.inputs;
    EXPECT_EQ(lines(*mismatched.quadText())[0], "## QuadToneRIP K,C,M,Y");
    // The same mismatched lists now give nothing, because a cmyk profile may not use the grayscale
    // route.
    mismatched.mode = "cmyk";
    EXPECT_FALSE(mismatched.quadText());

    // One value short of 256 is refused outright; the curve is neither padded nor resampled.
    EXPECT_FALSE(quadProfile({"# K Curve"}, {ramp(100, 255)}).quadText());
    Profile emptyGray;
    emptyGray.inputs = std::map<std::string, InkCurves>{{"Gray", {}}};
    EXPECT_FALSE(emptyGray.quadText());
    EXPECT_FALSE(Profile().quadText());
}

class VarnelChromeProfileSaveTest : public ::testing::Test {
protected:
    testing::TempHome home;
    std::vector<std::string> logged;
    void SetUp() override {
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
    }
    void TearDown() override { SystemLog::setSink({}); }
    Profile named(std::string name) {
        Profile p;
        p.profileName = std::move(name);
        return p;
    }
};

TEST_F(VarnelChromeProfileSaveTest, WritesAndReplacesInTheLibrary) {
    auto first = named("one").save("Warm/Cool");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *profilesFolderURL() / "Warm-Cool.vcp");
    auto second = named("two").save("Warm/Cool");
    // The second save goes to the same name and must replace the first file, which the decoded
    // profile name proves.
    ASSERT_TRUE(second);
    EXPECT_EQ(Profile::decode(readFile(*second)).profileName, "two");

    // The explicit length of 9 is needed: built from the bare literal, the view would end at the
    // NUL and hold only "Warm".
    auto nul = named("n").save(std::string_view("Warm\0Cool", 9));
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->filename(), "Warm-Cool.vcp");
    // The suffix is appended without looking at the name, so a name that already ends in .vcp gets
    // a second one.
    EXPECT_EQ(named("x").save("x.vcp")->filename(), "x.vcp.vcp");

    for (const auto& entry : std::filesystem::directory_iterator(*profilesFolderURL()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary file remained: " << entry.path();
    EXPECT_TRUE(logged.empty());
}

TEST_F(VarnelChromeProfileSaveTest, NothingWrittenOrLoggedWithoutFolderOrBytes) {
    Profile bad;
    // One NaN makes jsonData give nothing, so save returns before it writes or logs.
    bad.softProofLab = {CIELab(std::numeric_limits<double>::quiet_NaN())};
    EXPECT_FALSE(bad.save("bad"));
    EXPECT_FALSE(std::filesystem::exists(*profilesFolderURL() / "bad.vcp"));

    const auto folder = *profilesFolderURL();
    std::filesystem::remove_all(folder);
    // A regular file takes the folder's place, so the library is unavailable. The empty log shows
    // that save gave up before attempting a write.
    std::ofstream(folder) << "a file where the folder belongs";
    EXPECT_FALSE(named("x").save("x"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder));
    EXPECT_TRUE(logged.empty());
    std::filesystem::remove(folder);
}

TEST_F(VarnelChromeProfileSaveTest, FailedWriteKeepsTheOldFileAndLogsOnce) {
    auto path = named("old").save("Keep");
    ASSERT_TRUE(path);
    const std::string old = readFile(*path);
    Profile big = named("new");
    // The 4096 values make the new document far larger than the old file plus the 16 bytes allowed
    // below, so the write must hit the limit.
    big.correctionCurve = ramp(65535, 4096);

    // The limit, the ignored signal and the replaced sink stay in the child; the parent can still
    // inspect the files normally.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit makes the write fail even for root.
        signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ would end the process by default. With it ignored, the oversized write reports
        // an error instead, which is the path save has to handle.
        rlimit limit{static_cast<rlim_t>(old.size() + 16), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        int failedLines = 0;
        SystemLog::setSink([&](LogLevel, std::string_view, std::string_view m) {
            if (m.rfind("VarnelChromeProfile save failed: ", 0) == 0)
                ++failedLines;
            else
                failedLines += 100;
        });
        const bool saved = big.save("Keep").has_value();
        // The exit status carries the result: 10 if the save succeeded, otherwise the tally, where
        // 1 means a single expected line and any other message adds 100. _exit leaves without
        // running the parent's test cleanup in the child.
        _exit(saved ? 10 : failedLines);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "expected no result and exactly one log line";
    // The old bytes must be intact and, by the loop below, no partial or temporary file may remain
    // beside them.
    EXPECT_EQ(readFile(*path), old);
    for (const auto& entry : std::filesystem::directory_iterator(path->parent_path()))
        EXPECT_EQ(entry.path().filename(), "Keep.vcp");
}

TEST(VarnelChromeProfilePrintResolutionTest, Cases) {
    Profile p;
    // Clearing a resolution that was never set must not create an empty block.
    p.setPrintResolution(std::nullopt);
    EXPECT_FALSE(p.print);
    p.setPrintResolution("2880x1440");
    ASSERT_TRUE(p.print);
    EXPECT_EQ(p.print->resolution, "2880x1440");
    EXPECT_NE(p.jsonData()->find("\"print\" : {\n    \"resolution\" : \"2880x1440\"\n  }"), std::string::npos);
    p.setPrintResolution(std::nullopt);
    // The block existed only for the resolution, so it goes with it, and the key disappears from
    // the document too.
    EXPECT_FALSE(p.print);
    EXPECT_EQ(p.jsonData()->find("\"print\""), std::string::npos);

    p.print = Profile::VCPPrint{};
    p.print->resolution = "a";
    // With a bit depth present, clearing the resolution must empty just that field, and setting it
    // again must leave the 16 bits untouched.
    p.print->bits = 16;
    p.setPrintResolution(std::nullopt);
    ASSERT_TRUE(p.print);
    EXPECT_FALSE(p.print->resolution);
    EXPECT_EQ(p.print->bits, 16);
    p.setPrintResolution("b");
    EXPECT_EQ(p.print->resolution, "b");
    EXPECT_EQ(p.print->bits, 16);
}

}  // namespace
}  // namespace palomir
