/*
 * Exercises the tool wrappers and the install alerts in a scratch folder tree, with fake
 * executables in place of the real tools. rip.scenario sets what the fake tools print, return and
 * copy, and rip.calls gives back the argument lists they were started with. The fixture supplies a
 * queue folder and one small profile. The two install tests that loop over cases reset the folder
 * between rows, because a file left by one row could satisfy the next. The tests that read log
 * lines replace the shared log sink and clear it again at their end.
 */
#include "rip/varnel_rip_tools.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/system_log.h"
#include "platform/testing/fake_services.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

using Calls = std::vector<std::vector<std::string>>;

class VarnelRIPToolsTest : public ::testing::Test {
protected:
    rip_test::FakeRip rip;
    VarnelRIPQueue queue;
    std::filesystem::path profile;

    void SetUp() override {
        // The blank and the quotes show that the name travels as one argument and one folder name;
        // InstallMarkerNeedsTheFileInPlace checks that it arrives unchanged.
        queue.name = "P900 \"Studio\"";
        queue.driver = "escp2-p900";
        queue.varnelRIPRoot = rip.ctx.paths.varnelRIPRoot.string();
        queue.curvesRoot = (rip.dir / "VarnelRIP" / "Curves").string();
        // The queue folder has to exist beforehand: the copy does not create it, as the NoFolder
        // case further down shows.
        std::filesystem::create_directories(rip.dir / "VarnelRIP" / "Curves" / queue.name);
        profile = rip.dir / "work" / "warm.vcp";
        std::filesystem::create_directories(profile.parent_path());
        writeFileAtomically(profile, "{\"version\" : 1}\n");
    }
    // Spelled out from the scratch folder rather than asked of queueFolder, so the expected place
    // does not depend on the code under test.
    std::filesystem::path installed() const { return rip.dir / "VarnelRIP" / "Curves" / queue.name / "warm.vcp"; }
};

// Goes through the lookup states in order: nothing installed, a fallback beside a non-executable
// file in the bundle, then both usable, where the bundle wins.
TEST_F(VarnelRIPToolsTest, ToolLookupPrefersTheBundle) {
    EXPECT_EQ(VarnelRIPTools::toolPath(rip.ctx, "varnel-curves"), std::nullopt);
    EXPECT_EQ(VarnelRIPTools::lint(rip.ctx, profile, std::nullopt).kind, VarnelRIPTools::LintResult::Kind::toolMissing);
    auto fallback = rip.installTool(rip.ctx.paths.varnelRIPToolsFallbackFolder, "varnel-curves");
    std::filesystem::create_directories(rip.ctx.paths.varnelBundleToolsFolder());
    writeFileAtomically(rip.ctx.paths.varnelBundleToolsFolder() / "varnel-curves", "#!/bin/sh\n");  // not executable
    EXPECT_EQ(VarnelRIPTools::toolPath(rip.ctx, "varnel-curves"), fallback);
    auto bundled = rip.installTool(rip.ctx.paths.varnelBundleToolsFolder(), "varnel-curves");
    EXPECT_EQ(VarnelRIPTools::toolPath(rip.ctx, "varnel-curves"), bundled);
}

TEST_F(VarnelRIPToolsTest, LintArgumentsAndResults) {
    rip.installVarnelTools();
    EXPECT_EQ(VarnelRIPTools::lint(rip.ctx, profile, "escp2-p900").kind, VarnelRIPTools::LintResult::Kind::passed);
    // Cleaning takes off the tool prefix, then the path up to ".vcp: ", and drops the blank line,
    // which leaves the two lines expected below.
    rip.scenario(
        {{"output", "varnel-curves: " + profile.string() + ": inks do not fit\n\nsecond line\n"}, {"status", "2"}});
    auto refused = VarnelRIPTools::lint(rip.ctx, profile, std::nullopt);
    EXPECT_EQ(refused.kind, VarnelRIPTools::LintResult::Kind::refused);
    EXPECT_EQ(refused.message, "inks do not fit\nsecond line");
    EXPECT_EQ(rip.calls(), (Calls{{"lint", profile.string(), "--driver", "escp2-p900"}, {"lint", profile.string()}}));
}

// Each pair is raw output and its cleaned form. The second shows the fixed order: varnel-queue is
// looked for first, so behind varnel-curves it stays. The relative path is kept because only a
// line starting with "/" is searched for ".vcp: ".
TEST_F(VarnelRIPToolsTest, CleanMessage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"varnel-queue: varnel-curves: /a/b c.vcp: bad slot", "bad slot"},
        {"varnel-curves: varnel-queue: x", "varnel-queue: x"},
        {"/no/profile here: kept", "/no/profile here: kept"},
        {"relative/x.vcp: kept", "relative/x.vcp: kept"},
        {"\n\nline\n\n", "line"},
        // A line holding only a prefix leaves no blank line behind.
        {"first\nvarnel-queue: \nvarnel-curves: \n/a/b.vcp: \nlast", "first\nlast"},
        {"", ""},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(VarnelRIPTools::cleanMessage(raw), clean) << raw;
}

// An install needs both the word and the file. "claimed but absent" has only the word, "status 0
// without marker" and "uninstalled" have only the file, and the admin row shows that status 1
// clears refreshed but not installed.
TEST_F(VarnelRIPToolsTest, InstallMarkerNeedsTheFileInPlace) {
    rip.installVarnelTools();
    struct Case {
        const char* label;
        std::string output, status;
        bool copies;
        bool installed, refreshed;
    };
    const std::vector<Case> cases = {
        {"installed", "installed warm into the queue\n", "0", true, true, true},
        {"admin refresh missing", "varnel-queue: installed warm; refresh needs admin\n", "1", true, true, false},
        {"claimed but absent", "installed warm\n", "0", false, false, false},
        {"status 0 without marker", "done\n", "0", true, false, false},
        {"not installed", "warm not installed (bad inks)\n", "1", false, false, false},
        {"uninstalled", "uninstalled warm before\n", "0", true, false, false},
        {"trailing marker only", "installed", "0", true, false, false},
    };
    for (const auto& c : cases) {
        // Without this, the copy left by the row before would make "claimed but absent" look
        // installed.
        std::filesystem::remove(installed());
        std::vector<std::pair<std::string, std::string>> files = {{"output", c.output}, {"status", c.status}};
        if (c.copies) files.push_back({"copy-to", queue.curvesRoot});
        rip.scenario(files);
        auto result = VarnelRIPTools::installCurves(rip.ctx, profile, queue);
        ASSERT_TRUE(result) << c.label;
        EXPECT_EQ(result->installed, c.installed) << c.label;
        EXPECT_EQ(result->refreshed, c.refreshed) << c.label;
    }
    EXPECT_EQ(rip.calls().back(), (std::vector<std::string>{"install-curves", "P900 \"Studio\"", profile.string()}));
}

TEST_F(VarnelRIPToolsTest, SlowToolsAreStopped) {
    rip.installVarnelTools();
    // The fake tool would take 30 seconds while the test context allows 1, as the message below
    // shows, so the run ends by timeout.
    rip.scenario({{"sleep", "30"}});
    auto run = VarnelRIPTools::run(rip.ctx, "varnel-curves", {"lint"});
    ASSERT_TRUE(run);
    // A process that exits by itself reports 0 to 255, so -1 cannot be mistaken for the tool's own
    // status.
    EXPECT_EQ(run->status, -1);
    EXPECT_EQ(run->output, "varnel-curves did not finish within 1 seconds.");
    rip.scenario({{"grandchild", ""}, {"output", "ok \xff\n"}, {"status", "3"}});
    run = VarnelRIPTools::run(rip.ctx, "varnel-curves", {"lint"});
    EXPECT_EQ(run->status, 3);
    EXPECT_EQ(run->output, "");  // not UTF-8
    // A tool that floods its output is read to its end, but only the head is kept.
    rip.scenario({{"output", std::string(3 * ripToolOutputLimit, 'a')}});
    run = VarnelRIPTools::run(rip.ctx, "varnel-curves", {"lint"});
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->output.size(), ripToolOutputLimit);
}

TEST_F(VarnelRIPToolsTest, CopyFallbackReplacesOnlyWhenItCan) {
    writeFileAtomically(installed(), "old profile");
    auto copied = VarnelRIPTools::copyIntoQueueFolder(profile, queue);
    EXPECT_TRUE(copied.copied);
    EXPECT_EQ(copied.message, "copied to " + installed().string());
    EXPECT_EQ(readFile(installed()), readFile(profile));

    // A copy that runs out of room (a file-size limit in a child) keeps what was there.
    writeFileAtomically(installed(), "old profile");
    // 64 KiB is far more than the 4096 bytes the child may write to a file, so the write must fail
    // partway.
    writeFileAtomically(profile, std::string(64 * 1024, 'x'));
    // The limit is set in a child process because an ordinary process cannot raise a lowered hard
    // limit again, and it would hamper the tests that follow.
    pid_t child = ::fork();
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // copy can report. _exit leaves without running the exit handlers or the rest of the tests.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Exit code 0 stands for the failed copy that is wanted here, 1 for a copy that got
        // through.
        auto outcome = VarnelRIPTools::copyIntoQueueFolder(profile, queue);
        ::_exit(outcome.copied ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(installed()), "old profile");
    // One entry means the old profile alone: the failed copy left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(installed().parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    VarnelRIPQueue missing = queue;
    missing.name = "NoFolder";
    auto failed = VarnelRIPTools::copyIntoQueueFolder(profile, missing);
    EXPECT_FALSE(failed.copied);
    EXPECT_NE(failed.message.find("No such file or directory"), std::string::npos) << failed.message;

    // From VarnelRIP/Curves this name would climb two levels to rip.dir/escape, the path checked
    // at the end.
    VarnelRIPQueue escaping = queue;
    escaping.name = "../../escape";
    failed = VarnelRIPTools::copyIntoQueueFolder(profile, escaping);
    EXPECT_EQ(failed.message, "The queue name \u201c../../escape\u201d in its PPD cannot be used as a folder name.");
    EXPECT_FALSE(std::filesystem::exists(rip.dir / "escape"));
}

TEST_F(VarnelRIPToolsTest, InstallAlerts) {
    palomir::testing::InstalledAlertService alerts;
    rip.ctx.alerts = alerts.shared();
    const std::string q = queue.name;
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> scenario;
        bool tools;
        bool result;
        AlertStyle style;
        std::string message, informative;
    };
    const std::vector<Case> cases = {
        {"installed",
         {{"output", "installed warm"}, {"copy-to", queue.curvesRoot}},
         true,
         true,
         AlertStyle::informational,
         "Installed into " + q,
         "\u201cwarm\u201d is in the print dialog's Profile popup for " + q + " now."},
        {"not refreshed",
         {{"output", "installed warm\nvarnel-queue: refresh needs admin"},
          {"status", "1"},
          {"copy-to", queue.curvesRoot}},
         true,
         true,
         AlertStyle::informational,
         "Installed into " + q,
         "The profile is in the queue's folder and prints at once with -o VarnelCurveSet=. Refreshing the Profile "
         "popup needs an admin user; the folder watcher refreshes it within about 30 seconds.\n\ninstalled warm\n"
         "refresh needs admin"},
        {"refused silently",
         {{"status", "1"}},
         true,
         false,
         AlertStyle::warning,
         "Not installed into " + q,
         "varnel-queue reported a problem without a message."},
        {"refused",
         {{"output", "varnel-queue: no such queue"}, {"status", "1"}},
         true,
         false,
         AlertStyle::warning,
         "Not installed into " + q,
         "no such queue"},
        {"copied",
         {},
         false,
         true,
         AlertStyle::informational,
         "Copied into " + q,
         "The VarnelRIP tools were not found, so the file was copied into " + installed().parent_path().string() +
             ". The Profile popup follows within about 30 seconds."},
    };
    for (const auto& c : cases) {
        // Clears tools a previous row installed; otherwise the last row would still find
        // varnel-queue and not reach the copy.
        std::filesystem::remove_all(rip.ctx.paths.varnelRIPRoot / "VarnelRIP.bundle");
        if (c.tools) rip.installVarnelTools();
        std::filesystem::remove(installed());
        rip.scenario(c.scenario);
        alerts->enqueueResponse(0);
        EXPECT_EQ(VarnelRIPProfileSaver::installSavedProfile(rip.ctx, profile, queue), c.result) << c.label;
        ASSERT_FALSE(alerts->alerts().empty());
        EXPECT_EQ(alerts->alerts().back().style, c.style) << c.label;
        EXPECT_EQ(alerts->alerts().back().messageText, c.message) << c.label;
        EXPECT_EQ(alerts->alerts().back().informativeText, c.informative) << c.label;
    }
    // The last row left the tools removed, so this call goes to the copy, which fails because no
    // folder named Gone exists.
    VarnelRIPQueue missing = queue;
    missing.name = "Gone";
    alerts->enqueueResponse(0);
    EXPECT_FALSE(VarnelRIPProfileSaver::installSavedProfile(rip.ctx, profile, missing));
    EXPECT_EQ(alerts->alerts().back().messageText, "Could not copy into Gone");
}

// Queue names from PPD text reach varnel-queue and lpoptions as operands: one the tool would
// read as an option starts nothing.
TEST_F(VarnelRIPToolsTest, QueueNamesThatReadAsOptionsStartNoTool) {
    // The sink holds a reference to this vector, so it must be cleared before the test returns.
    std::vector<std::string> log;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { log.emplace_back(message); });
    rip.installVarnelTools();
    rip.installTool(rip.dir.path(), "lpoptions");
    for (const char* name : {"-x", "--help", "--"}) {
        SCOPED_TRACE(name);
        // CUPS is made to know the name, so the refusal can only come from the name itself.
        rip.printers->list = {{name, "Odd", "Varnel"}};
        VarnelRIPQueue named = queue;
        named.name = name;
        const auto install = VarnelRIPTools::installCurves(rip.ctx, profile, named);
        ASSERT_TRUE(install);
        EXPECT_FALSE(install->installed);
        EXPECT_EQ(install->message,
                  "the queue name \u201c" + std::string(name) + "\u201d cannot be passed to varnel-queue");
        VarnelRIPTools::presetDefaults(rip.ctx, named, "warm", true, std::nullopt);
        EXPECT_EQ(log.back(), "[VarnelRIP] lpoptions preset refused: the queue name \u201c" + std::string(name) +
                                  "\u201d cannot be passed to lpoptions");
    }
    EXPECT_TRUE(rip.calls().empty());
    SystemLog::setSink({});
}

TEST_F(VarnelRIPToolsTest, PresetsGoThroughLpoptions) {
    std::vector<std::string> log;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { log.emplace_back(message); });
    queue.name = "P900";
    // The first field is the choice lpoptions is given and the last is the driver name
    // presetDefaults looks for, so "1440hq" leads to "1440x720dpi".
    queue.resolutions = {{"720x720dpi", "720 DPI", "720"}, {"1440x720dpi", "1440 DPI", "1440hq"}};
    // -oEvil is listed as a destination so that being unknown to CUPS is not what refuses it.
    rip.printers->list = {{"P900", "Studio P900", "Varnel"}, {"-oEvil", "Odd", "Varnel"}};
    rip.installTool(rip.dir.path(), "lpoptions");
    VarnelRIPTools::presetDefaults(rip.ctx, queue, "warm", true, "1440hq");
    VarnelRIPTools::presetDefaults(rip.ctx, queue, "warm", false, "2880");
    VarnelRIPTools::presetDefaults(rip.ctx, queue, "warm", false, std::nullopt);
    EXPECT_EQ(rip.calls(), (Calls{{"-p", "P900", "-o", "VarnelCurveSet=warm", "-o", "ColorModel=VarnelGray16", "-o",
                                   "Resolution=1440x720dpi"},
                                  {"-p", "P900", "-o", "VarnelCurveSet=warm", "-o", "ColorModel=VarnelGray8"},
                                  {"-p", "P900", "-o", "VarnelCurveSet=warm", "-o", "ColorModel=VarnelGray8"}}));
    EXPECT_TRUE(log.empty());

    // Forgets the three accepted calls so that the empty check further down covers only the
    // refused ones.
    rip.clearCalls();
    // Passed on, the blank would split this into a curve set and a second ColorModel option.
    VarnelRIPTools::presetDefaults(rip.ctx, queue, "my curve ColorModel=Evil", true, std::nullopt);
    queue.resolutions.push_back({"bad=choice", "x", "evil"});
    VarnelRIPTools::presetDefaults(rip.ctx, queue, "warm", true, "evil");
    queue.resolutions.pop_back();
    // Queue names from PPD text: one lpoptions would take as an option, one CUPS does not have.
    for (const char* name : {"two words", "-oEvil", "Elsewhere"}) {
        VarnelRIPQueue named = queue;
        named.name = name;
        VarnelRIPTools::presetDefaults(rip.ctx, named, "warm", true, std::nullopt);
    }
    EXPECT_TRUE(rip.calls().empty());
    // One line for the curve set name, one for the resolution choice and three for the queue
    // names.
    ASSERT_EQ(log.size(), 5u);
    for (const auto& line : log) EXPECT_EQ(line.rfind("[VarnelRIP] lpoptions preset refused: ", 0), 0u) << line;
    EXPECT_EQ(log.back(), "[VarnelRIP] lpoptions preset refused: no CUPS destination is named \u201cElsewhere\u201d");

    // With the program gone, the checks still pass but the start fails; the error ends in the log
    // and does not reach the caller.
    std::filesystem::remove(rip.ctx.paths.lpoptions);
    VarnelRIPTools::presetDefaults(rip.ctx, queue, "warm", true, std::nullopt);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log.back().rfind("[VarnelRIP] lpoptions preset failed: ", 0), 0u) << log.back();
    SystemLog::setSink({});
}

TEST(VarnelRIPProfileSaverInks, InkCodesInFirstMetOrder) {
    VarnelChromeProfile profile;
    // Black sorts before Cyan in the map, giving K and LK first; Cyan then adds C, and its K is
    // already listed.
    profile.inputs = std::map<std::string, InkCurves>{{"Black", {{"K", {0, 1}}, {"LK", {0, 1}}}},
                                                      {"Cyan", {{"C", {0, 1}}, {"K", {0, 1}}}}};
    EXPECT_EQ(VarnelRIPProfileSaver::inkCodes(profile), (std::vector<std::string>{"K", "LK", "C"}));
    EXPECT_TRUE(VarnelRIPProfileSaver::inkCodes(VarnelChromeProfile{}).empty());
}

}  // namespace
}  // namespace palomir
