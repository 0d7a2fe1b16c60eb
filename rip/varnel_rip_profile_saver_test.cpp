/*
 * Runs the saver's two entry points, save and installForPrinting, against a fake RIP directory and
 * compares the files written, the tool calls recorded and the alerts shown. The fixture supplies a
 * scripted panel and an alert service. A test queues its answers and alert responses first, sets
 * the target and the options, then makes the call, because save asks for them while it runs. The
 * fixture is built anew for each test, but within one test the panel settings, the alerts and the
 * recorded calls carry over from step to step.
 */
#include "rip/varnel_rip_profile_saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>

#include "diagnostics/application_support_folders.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "rip/test_support/rip_test_support.h"
#include "rip/test_support/scripted_varnel_rip_save_panel.h"

namespace palomir {
namespace {

using namespace varnel_rip_saving;
using Calls = std::vector<std::vector<std::string>>;

using ScriptedSavePanel = palomir::testing::ScriptedVarnelRIPSavePanel;

// A profile with a single input that uses two inks, K and LK. Whether a queue accepts it depends
// on both codes being among the queue's inks. The name "original" is there to be replaced: a saved
// file must carry the name chosen in the panel.
VarnelChromeProfile grayProfile() {
    VarnelChromeProfile p;
    p.profileName = "original";
    p.inputs = std::map<std::string, InkCurves>{{"Gray", {{"K", rip_test::ramp(1)}, {"LK", rip_test::ramp(0.5)}}}};
    return p;
}

class VarnelRIPSaverTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the other members and destroyed after them.
    palomir::testing::TempHome home;  // a profile library of its own
    rip_test::FakeRip rip;
    palomir::testing::InstalledAlertService alerts;
    ScriptedSavePanel panel;
    VarnelRIPQueue queue;
    VarnelRIPProfileSaver::Request request;

    void SetUp() override {
        rip.ctx.alerts = alerts.shared();
        queue.name = "P900";
        queue.driver = "escp2-p900";
        queue.channels = 10;
        // Ten codes for the ten channels above, K and LK among them, so the gray profile raises no
        // issue on this queue.
        queue.inkCodes = {"K", "LK", "LLK", "C", "LC", "M", "LM", "Y", "V", "MK"};
        // Both roots have to be set: queueFolder() refuses a queue whose varnelRIPRoot is empty,
        // and the curves root must lie inside it.
        queue.varnelRIPRoot = rip.ctx.paths.varnelRIPRoot.string();
        queue.curvesRoot = (rip.dir / "VarnelRIP" / "Curves").string();
        std::filesystem::create_directories(rip.dir / "VarnelRIP" / "Curves" / "P900");
        // Saving does not make up for a missing folder, as the "nowhere" case below shows, so the
        // usual destination has to exist.
        std::filesystem::create_directories(rip.dir / "out");
        request.profile = grayProfile();
        // The blank is deliberate: the panel must be offered "warm_tone" instead.
        request.suggestedName = "warm tone";
        request.inkCodes = {"K", "LK"};
    }
    VarnelChromeProfile written(const std::string& name) {
        return VarnelChromeProfile::decode(readFile(rip.dir / "out" / (name + ".vcp")));
    }
};

TEST_F(VarnelRIPSaverTest, InvalidNameIsAskedAgainWithTheSuggestion) {
    // The first answer has a blank in its name and is rejected, the second is accepted, so one
    // save shows the panel twice.
    panel.answers = {rip.dir / "out" / "my print.vcp", rip.dir / "out" / "my_print.vcp"};
    alerts->enqueueResponse(0);
    rip.installVarnelTools();
    auto outcome = save(rip.ctx, panel, request);
    ASSERT_TRUE(outcome);
    // The panel is prepared once although it is shown twice.
    EXPECT_EQ(panel.prepared, 1);
    ASSERT_EQ(panel.specs.size(), 2u);
    // The first proposal comes from the request's suggested name, the second from the rejected
    // answer: "my print" becomes "my_print", not "warm_tone" again.
    EXPECT_EQ(panel.specs[0].proposedName, "warm_tone");
    EXPECT_EQ(panel.specs[1].proposedName, "my_print");
    EXPECT_EQ(panel.specs[0].allowedTypes, std::vector<std::string>{"vcp"});
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::critical);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Invalid Profile Name");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "\u201cmy print\u201d is not a VarnelRIP profile name. Names start with a letter, then letters, digits, "
              "underscores or dashes, at most 40 characters, no accents or spaces.\n\nSuggested: my_print");
    // "Not specified": no device block, lint without --driver.
    auto profile = written("my_print");
    // Both name fields follow the file's base name, and nothing of "original" is left.
    EXPECT_EQ(profile.profileName, "my_print");
    EXPECT_EQ(profile.name, "my_print");
    EXPECT_FALSE(profile.device);
    EXPECT_EQ(rip.calls(), (Calls{{"lint", (rip.dir / "out" / "my_print.vcp").string()}}));
    EXPECT_EQ(outcome->url, rip.dir / "out" / "my_print.vcp");
    EXPECT_FALSE(outcome->installed);
}

TEST_F(VarnelRIPSaverTest, QueueTargetWritesItsDeviceAndInstalls) {
    std::filesystem::create_directories(rip.ctx.paths.varnelCurvesFolder());
    // The driver keyword stands on the second line because the parser looks for a line break in
    // front of it. This PPD is what makes one queue available to the panel.
    writeFileAtomically(rip.dir / "ppd" / "P900.ppd", "*PPD-Adobe: \"4.3\"\n*VarnelDriverId: \"escp2-p900\"\n");
    rip.installVarnelTools();
    rip.scenario({{"output", "installed warm"}, {"copy-to", queue.curvesRoot}});
    panel.answers = {rip.dir / "out" / "warm.vcp"};
    panel.target.value = queue;
    panel.resolution = "1440x720hq";
    panel.install = true;
    alerts->enqueueResponse(0);
    auto outcome = save(rip.ctx, panel, request);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->installed);
    EXPECT_EQ(outcome->resolution, "1440x720hq");
    ASSERT_EQ(panel.offeredQueues.size(), 1u);
    EXPECT_TRUE(panel.allowUnspecified);
    auto profile = written("warm");
    ASSERT_TRUE(profile.device);
    EXPECT_EQ(profile.device->driver, "escp2-p900");
    EXPECT_EQ(profile.device->channels, 10);
    EXPECT_EQ(profile.print->resolution, "1440x720hq");
    // Lint comes before the install. With a queue as the target it also gets the driver, which the
    // unspecified target above leaves out.
    EXPECT_EQ(rip.calls()[0],
              (std::vector<std::string>{"lint", (rip.dir / "out" / "warm.vcp").string(), "--driver", "escp2-p900"}));
    EXPECT_EQ(alerts->alerts().back().messageText, "Installed into P900");
}

// Three saves in a row on one fixture. Each step resets the panel fields it depends on, and the
// checks read the last alert because earlier ones stay in the list.
TEST_F(VarnelRIPSaverTest, RefusalsAndFailures) {
    // Issues + Cancel: nothing written.
    VarnelRIPQueue small = queue;
    // Neither K nor LK is here, so the gray profile cannot be printed on this queue and the user
    // is asked before the file is written.
    small.inkCodes = {"C", "M", "Y"};
    panel.target.value = small;
    panel.answers = {rip.dir / "out" / "warm.vcp"};
    alerts->enqueueButton("Cancel");
    EXPECT_FALSE(save(rip.ctx, panel, request));
    EXPECT_EQ(alerts->alerts().back().messageText, "VarnelRIP would refuse this profile");
    EXPECT_EQ(alerts->alerts().back().buttons, (std::vector<std::string>{"Save Anyway", "Cancel"}));
    EXPECT_FALSE(std::filesystem::exists(rip.dir / "out" / "warm.vcp"));

    // A missing folder.
    panel.target = {};
    // The target was cleared just above, so no issue alert comes first and the one response queued
    // here goes to the write failure.
    panel.answers = {rip.dir / "nowhere" / "warm.vcp"};
    alerts->enqueueResponse(0);
    EXPECT_FALSE(save(rip.ctx, panel, request));
    EXPECT_EQ(alerts->alerts().back().messageText, "Could Not Save Profile");
    EXPECT_EQ(alerts->alerts().back().informativeText,
              "The file could not be written to " + (rip.dir / "nowhere" / "warm.vcp").string() + ".");

    // A lint refusal: alert, no install, but the library copy still happens.
    rip.installVarnelTools();
    // Status 1 makes this a refusal. The alert shows the output without its tool prefix:
    // "varnel-curves: bad curve" becomes "bad curve".
    rip.scenario({{"output", "varnel-curves: bad curve"}, {"status", "1"}});
    panel.target.value = queue;
    panel.install = true;
    request.copyToLibrary = true;
    panel.answers = {rip.dir / "out" / "warm.vcp"};
    alerts->enqueueResponse(0);
    auto outcome = save(rip.ctx, panel, request);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->installed);
    EXPECT_EQ(alerts->alerts().back().messageText, "The VarnelRIP driver refused the saved profile");
    EXPECT_EQ(alerts->alerts().back().informativeText, "bad curve\n\nThe file was saved but not installed.");
    // The two saves before this one recorded no call, so a count of one also shows that no install
    // followed the lint.
    EXPECT_EQ(rip.calls().size(), 1u);  // lint only
    auto library = profilesFolderURL();
    ASSERT_TRUE(library);
    EXPECT_TRUE(std::filesystem::exists(*library / "warm.vcp"));
}

// The file is saved straight into the library while a library copy is requested too, and the
// target is a head, which has a driver but no queue to install into.
TEST_F(VarnelRIPSaverTest, NoSecondCopyInsideTheLibraryAndNoInstallForAHead) {
    auto library = profilesFolderURL();
    ASSERT_TRUE(library);
    request.copyToLibrary = true;
    panel.answers = {*library / "inlib.vcp"};
    panel.install = true;
    // back() needs a registry that lists at least one head for this driver.
    panel.target.value = VarnelHeadRegistry::headsForDriver("escp2-p900").back();
    rip.installVarnelTools();
    auto outcome = save(rip.ctx, panel, request);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->installed);
    EXPECT_EQ(rip.calls().size(), 1u);  // lint, no install
    // Counts the entries of the library folder. A second copy under another name would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*library), std::filesystem::directory_iterator()), 1);
}

TEST_F(VarnelRIPSaverTest, InstallForPrinting) {
    // Issues: no URL, nothing written.
    VarnelChromeProfile other = grayProfile();
    // Driver and channel count both differ from the queue, while K and LK are inks it has. That
    // gives the two lines of the message below: one for the driver, one for the 8 channels.
    other.device = VarnelChromeProfile::VCPDevice{"escp2-p400", 8, std::vector<std::string>{"K", "LK"}};
    auto refused = installForPrinting(rip.ctx, other, "warm", queue);
    EXPECT_FALSE(refused.url);
    EXPECT_EQ(refused.message, "made for escp2-p400, this queue is escp2-p900\nno 8-channel head for escp2-p900");

    // Tool missing: copied, with the queue's device written in.
    auto copied = installForPrinting(rip.ctx, grayProfile(), "warm print.vcp", queue);
    // "warm print.vcp" loses its extension, its blank becomes an underscore, and the extension is
    // added again.
    const auto destination = rip.dir / "VarnelRIP" / "Curves" / "P900" / "warm_print.vcp";
    EXPECT_EQ(copied.url, destination);
    EXPECT_EQ(copied.message, "copied into P900; the Profile popup refreshes within about 30 seconds");
    auto profile = VarnelChromeProfile::decode(readFile(destination));
    EXPECT_EQ(profile.device->driver, "escp2-p900");
    EXPECT_EQ(profile.name, "warm_print");

    // With the tool: the working folder is private and gone afterwards; a second install replaces the file.
    rip.installVarnelTools();
    const auto runtime = rip.dir / "runtime";
    // The variable set next applies to the whole process, so it is unset at the end of the test.
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The working folder's name is this text, a dash and a further part. A link that already
    // occupies the shorter name must therefore be left alone.
    const std::string planted = "VarnelRIP-install-" + std::to_string(::getpid());
    std::filesystem::create_directory_symlink(rip.dir / "out", runtime / planted);
    rip.scenario({{"output", "installed warm_print\n"}, {"copy-to", queue.curvesRoot}});
    auto installed = installForPrinting(rip.ctx, grayProfile(), "warm print", queue);
    EXPECT_EQ(installed.url, destination);
    EXPECT_EQ(installed.message, "installed into P900");
    // The last argument of the last call is the file handed to the tool. Its parent is the working
    // folder, which must sit directly in the runtime folder.
    const auto handed = std::filesystem::path(rip.calls().back().back());
    EXPECT_EQ(handed.parent_path().parent_path(), runtime);
    EXPECT_EQ(handed.parent_path().filename().string().rfind(planted + "-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(handed.parent_path()));
    EXPECT_TRUE(std::filesystem::is_empty(rip.dir / "out"));  // the planted link was never followed

    // Status 1 alone does not mean failure: the tool still reports the file as installed, so the
    // URL is returned with a longer message.
    rip.scenario({{"output", "installed warm_print\n"}, {"status", "1"}, {"copy-to", queue.curvesRoot}});
    auto again = installForPrinting(rip.ctx, grayProfile(), "warm print", queue);
    EXPECT_EQ(again.url, destination);
    EXPECT_EQ(again.message,
              "installed into P900; the Profile popup refreshes within about 30 seconds (an admin user "
              "refreshes it at once)");

    // The same status without an "installed" line is a failure: no URL, and the message is the
    // tool's output without its prefix and line break.
    rip.scenario({{"output", "varnel-queue: queue is paused\n"}, {"status", "1"}});
    auto notInstalled = installForPrinting(rip.ctx, grayProfile(), "warm print", queue);
    EXPECT_FALSE(notInstalled.url);
    EXPECT_EQ(notInstalled.message, "queue is paused");
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace palomir
