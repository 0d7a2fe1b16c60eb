/*
 * Checks the curve installation alerts against a fake QuadToneRIP setup, and the script functions
 * against small shell scripts that really run from temporary folders. The queue tests set the
 * installer's output with scenario, queue up the user's answers, and then compare the alerts, the
 * opened addresses and the recorded installer arguments. Answers must be queued before the call
 * under test, because the alert is answered during it. The script tests judge mostly by returned
 * text and by files the scripts leave behind.
 */
#include "rip/quadtone_printer_tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/url.h"
#include "platform/testing/fake_services.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

TEST(QueueNameFormTest, ReplacementsInOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Quad P900 @ studio", "Quad_P900___studio"},
        {"Quad's", "Quad_9s"},
        {"Quad\u2018s\u2019", "Quad_9s_9"},
        {"QuadP900", "QuadP900"},
    };
    for (const auto& [title, expected] : cases) EXPECT_EQ(queueNameForm(title), expected) << title;
    // Chains the two steps to show that removing "Quad" from the queue form leaves the underscore
    // that stood for the space.
    EXPECT_EQ(quadToneRIPModel(queueNameForm("Quad P900 @ studio")), "_P900___studio");
}

// Puts fake alert and workspace services into the context and installs a fake quadinstall, so each
// test starts with QuadToneRIP present.
class InstallForQueueTest : public ::testing::Test {
protected:
    rip_test::FakeRip rip;
    testing::InstalledAlertService alerts;
    testing::InstalledWorkspaceService workspace;
    void SetUp() override {
        rip.ctx.alerts = alerts.shared();
        rip.ctx.workspace = workspace.shared();
        rip.installQuadInstall();
    }
};

// Each row pairs one installer output with the single alert it must produce, and all rows run
// against the same fixture.
TEST_F(InstallForQueueTest, OneAlertForEachOutcome) {
    const std::string advice =
        "\n\nCurve names must be fewer than 40 characters, start with a letter, and only contain letters, numbers, "
        "underscores or dahses.\n";
    // These two lengths lie on either side of the limit: 39 characters pass and 40 are refused.
    const std::string name39(39, 'a');
    const std::string name40(40, 'b');
    struct Case {
        const char* label;
        std::string output;
        AlertStyle style;
        std::string message;
        std::string text;
    };
    // In the refusal rows the accepted curve must be missing from the text. In "installer refusal"
    // the mismatch line follows "odd", so "odd" is refused with a reason while "fine" is accepted.
    const std::vector<Case> cases = {
        {"rule refusal", "    Curve good_curve\n    Curve 2bad\n", AlertStyle::warning,
         "Did not install following curves for QuadP900.", "2bad" + advice},
        {"length", "    Curve " + name39 + "\n    Curve " + name40 + "\n", AlertStyle::warning,
         "Did not install following curves for QuadP900.", name40 + advice},
        {"installer refusal", "    Curve fine\n    Curve odd\nInks mismatch: K,C\n", AlertStyle::warning,
         "Did not install following curves for QuadP900.", "odd: Inks mismatch in odd K,C\n"},
        {"nothing listed", "", AlertStyle::warning, "QuadToneRIP did not list any curves for QuadP900.",
         "The installer did not list any curve. Its output ends with:\n"},
        {"all installed", "    Curve one\n    Curve " + name39 + "\n", AlertStyle::informational,
         "Sucessfully installed the following curves for QuadP900.", "one\n" + name39 + "\n"},
        {"PPD", "ALERT! **** Printer Description File (PPD) not found\n", AlertStyle::warning,
         "Printer Description File (PPD) has not been found for QuadP900",
         "Please download and run the latest version of the QuadToneRIP istaller .pkg file.\n\nClick OK to go to the "
         "QuadToneRIP Downloads page and then download and run the .pkg file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        rip.scenario({{"output", c.output}});
        // Without this, the recorded calls of earlier rows would still be there when the arguments
        // are compared below.
        rip.clearCalls();
        // The PPD alert offers to open a download page on OK, so that row answers with button 1;
        // the others answer with button 0.
        alerts->enqueueResponse(c.style == AlertStyle::warning && c.label == std::string("PPD") ? 1 : 0);
        // The fake keeps the alerts of earlier rows, so the count is compared with its value
        // before the call.
        const std::size_t before = alerts->alerts().size();
        installQuadCurvesForQueue(rip.ctx, "QuadP900");
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        const Alert& a = alerts->alerts().back();
        EXPECT_EQ(a.style, c.style);
        EXPECT_EQ(a.messageText, c.message);
        EXPECT_EQ(a.informativeText, c.text);
        // Exactly one run is expected, with the model "P900" that remains of "QuadP900" once
        // "Quad" is removed.
        EXPECT_EQ(rip.calls(), (std::vector<std::vector<std::string>>{{"P900"}}));
    }
}

TEST_F(InstallForQueueTest, PermissionAndMissingRootOpenTheirFolders) {
    // The output also lists a curve, which proves that the permission message ends the handling
    // before any curve is judged: one alert appears, not two.
    rip.scenario({{"output", "Could not open temp ppd file: Operation not permitted\n    Curve a\n"}});
    alerts->enqueueButton("OK");
    workspace->enqueueResult(true);
    installQuadCurvesForQueue(rip.ctx, "QuadP900");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText,
              "Application needs to permission for full disk access to install curves.");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Please allow this user to read and write the QuadToneRIP folders under " +
                  rip.ctx.paths.quadToneRIPRoot.string() + ", then try again.");
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].url, URL::fileURL(rip.ctx.paths.quadToneRIPRoot).absoluteString());

    // Deleting the root makes QuadToneRIP count as missing, so the second call must show the other
    // alert and never reach the installer.
    std::filesystem::remove_all(rip.ctx.paths.quadToneRIPRoot);
    rip.clearCalls();
    alerts->enqueueButton("OK");
    workspace->enqueueResult(true);
    installQuadCurvesForQueue(rip.ctx, "QuadP900");
    EXPECT_EQ(alerts->alerts().back().messageText, "QuadToneRIP has not been installed");
    EXPECT_TRUE(rip.calls().empty());
    EXPECT_EQ(workspace->calls().back().url, "https://downloads.example/qtr");
}

// Creates the parent folders too. The stream is a temporary that closes at the end of its
// statement, so the text is written out before the script is run. Passing false for executable
// leaves the file without execute permission, to provoke a failed start.
void writeScript(const std::filesystem::path& path, const std::string& body, bool executable = true) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    if (executable) std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0755));
}

TEST(InstallerDiscoveryTest, FoldersFirstThenTopLevelOneScriptPerName) {
    testing::TempDir dir;
    writeScript(dir / "Printers-InstallCommands" / "InstallP900.command", "");
    writeScript(dir / "Printers-InstallCommands" / "Install3880=K7.command", "");
    // Has the same name, "P900", as the folder script above and must lose to it.
    writeScript(dir / "InstallP900.command", "");
    // Starts with "install" like the others, so cutting seven characters leaves the name "er".
    writeScript(dir / "Installer.command", "");
    // A plain file with the folder marker in its name, which must not be searched as a folder.
    std::ofstream(dir / "Old-InstallCommands.txt") << "x";
    const auto found = findResourceInstallers(dir.path());
    // "er" comes before "P900", which a plain byte comparison would reverse because capitals sort
    // before small letters there.
    EXPECT_EQ(found, (std::vector<InstallerScript>{
                         {"3880", dir / "Printers-InstallCommands" / "Install3880=K7.command", true},
                         {"er", dir / "Installer.command", false},
                         {"P900", dir / "Printers-InstallCommands" / "InstallP900.command", true},
                     }));
    EXPECT_EQ(installerName("Install1430-K6=1400.command"), "1430-K6");
    testing::TempDir empty;
    EXPECT_TRUE(findResourceInstallers(empty.path()).empty());
    EXPECT_TRUE(findResourceInstallers(empty / "missing").empty());
}

TEST(InstallerRunTest, PlacesOutputsAndFailures) {
    rip_test::FakeRip rip;
    const auto log = rip.dir / "where.log";
    // Each script appends its own path to the log and prints "ran", so the log shows where it ran
    // even after a temporary copy is gone.
    const std::string recordSelf = "echo \"$0\" >> '" + log.string() + "'\necho ran\n";
    writeScript(rip.dir / "res" / "A-InstallCommands" / "InstallA.command", recordSelf);
    writeScript(rip.dir / "res" / "InstallB.command", recordSelf);

    EXPECT_EQ(runInstaller(rip.ctx, {"A", rip.dir / "res" / "A-InstallCommands" / "InstallA.command", true}), "ran\n");
    EXPECT_EQ(runInstaller(rip.ctx, {"B", rip.dir / "res" / "InstallB.command", false}), "ran\n");
    std::ifstream in(log);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // The isolated script reports its original path, since it runs where it lies.
    EXPECT_EQ(first, (rip.dir / "res" / "A-InstallCommands" / "InstallA.command").string());
    const std::filesystem::path copy(second);
    EXPECT_EQ(copy.filename(), "InstallB.command");
    EXPECT_TRUE(copy.parent_path().filename().string().starts_with("QTRInstall-"));
    // The copy's folder must be gone once runInstaller has returned.
    EXPECT_FALSE(std::filesystem::exists(copy.parent_path()));

    // Octal 377 and 376 are the bytes FF and FE, which never occur in UTF-8, so the whole output
    // is dropped and the result is empty.
    writeScript(rip.dir / "bad.command", "printf '\\377\\376'\n");
    EXPECT_EQ(runInstallerScript(rip.ctx, rip.dir / "bad.command"), "");
    writeScript(rip.dir / "plain.command", "echo x\n", false);
    EXPECT_TRUE(runInstallerScript(rip.ctx, rip.dir / "plain.command")
                    .starts_with("Could not run " + (rip.dir / "plain.command").string() + ":\n"));
    // Sleeps longer than the one-second tool timeout. The text printed before the stop is kept,
    // and the empty line in the result comes from echo's line break followed by the one that
    // starts the timeout message.
    writeScript(rip.dir / "slow.command", "echo started\nsleep 5\n");
    EXPECT_EQ(runInstallerScript(rip.ctx, rip.dir / "slow.command"),
              "started\n\nslow.command did not finish within 1 seconds.");
}

TEST(CustomInstallerTest, ScriptTextQuotesItsPathAndName) {
    RipPaths paths;
    EXPECT_EQ(customInstallerScript(paths),
              "#!/bin/sh\n# call the main install script -- $0 contains directory and printer name\n"
              "#   as in Install1430-K6=1400\n\n/Library/Printers/QTR/bin/quadinstall \"$0\"");
    // The space forces quoting and the apostrophe needs escaping inside the quotes; the default
    // path above needs neither and stays bare.
    paths.quadToneRIPRoot = "/opt/my QTR's";
    EXPECT_TRUE(customInstallerScript(paths).ends_with("\n'/opt/my QTR'\\''s/bin/quadinstall' \"$0\""));
    EXPECT_EQ(customInstallerSuggestedName("Quad P900"), "Install-P900");
}

TEST(CustomInstallerTest, SavedScriptPassesItsOwnPathAsOneArgument) {
    rip_test::FakeRip rip;
    rip.installQuadInstall();
    // The space and the asterisk would let the shell split or expand an unquoted $0, so this path
    // arrives as one unchanged argument only if the script quotes it.
    const auto script = rip.dir / "My Scripts" / "Install-P9*.command";
    std::filesystem::create_directories(script.parent_path());
    std::ofstream(script) << customInstallerScript(rip.ctx.paths);
    std::filesystem::permissions(script, static_cast<std::filesystem::perms>(0755));
    // The returned text is ignored, because the arguments recorded by the fake quadinstall are
    // what counts here.
    runInstallerScript(rip.ctx, script);
    EXPECT_EQ(rip.calls(), (std::vector<std::vector<std::string>>{{script.string()}}));
}

}  // namespace
}  // namespace palomir
