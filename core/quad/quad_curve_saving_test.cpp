/*
 * Runs both ways of saving against a temporary QuadToneRIP tree, with fakes for the alerts, the
 * file panel and the file manager. The fixture points PALOMIR_QTR_ROOT at that tree and registers
 * an installer that only records its calls. Each test then compares what reached the disk, the
 * installer, the notification and the onQuadSaved callback. The last test provokes a real write
 * failure in a child process.
 */
#include "core/quad/quad_curve_saving.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/quad/test_support/quad_files.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Stands in for the RIP: it notes each folder and curve name, and answer decides whether the
// install counts as done.
struct RecordingInstaller : QuadCurveInstaller {
    std::vector<std::pair<std::string, std::string>> calls;
    bool answer = true;
    bool installQuadCurve(const std::string& printerFolder, const std::string& curveName) override {
        calls.emplace_back(printerFolder, curveName);
        return answer;
    }
};

// A model read from four-ink .quad lines, so that quadText has a printer header and four inks to
// work with.
std::shared_ptr<QuadDataFile> fourInkModel() {
    return std::make_shared<QuadDataFile>(quad_test::loadedQuad(quad_test::quadLines(
        "## QuadToneRIP K,C,M,Y", {"K", "C", "M", "Y"}, {}, [](std::size_t, int step) { return step * 100L; })));
}

// Straight ramps from 0 to 255 * 200 = 51000, which stays below 65535, so no value is capped. The
// channel count is the part that varies: 4 matches the model, 3 is one short.
QuadDataFile::Curves ramps(size_t channels) {
    QuadDataFile::Curves curves(channels, std::vector<double>(256));
    for (auto& c : curves)
        for (int i = 0; i < 256; ++i) c[static_cast<size_t>(i)] = i * 200.0;
    return curves;
}

// Shared setup for both save paths. notified and saved collect what observers and the model's
// callback receive, so a test can tell an install from a mere save.
class QuadCurveSavingTest : public ::testing::Test {
protected:
    palomir::testing::TempDir dir;
    palomir::testing::InstalledAlertService alerts;
    palomir::testing::InstalledFilePanelService panels;
    palomir::testing::InstalledWorkspaceService workspace;
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    std::vector<std::string> notified;
    NotificationCenter::Token token;
    std::shared_ptr<QuadDataFile> model = fourInkModel();
    std::vector<std::filesystem::path> saved;

    void SetUp() override {
        // With this thread as main, presentQuadCurveProblem shows its alert before installCurve
        // returns, and the tests can check it without draining the queue.
        MainQueue::markCurrentThreadAsMain();
        ::setenv("PALOMIR_QTR_ROOT", (dir / "QTR").c_str(), 1);
        // QuadP900 is a proper printer folder under the root. elsewhere/quadtone/X has the same
        // shape outside it, to show that the location counts and not the folder names.
        std::filesystem::create_directories(dir / "QTR" / "quadtone" / "QuadP900");
        std::filesystem::create_directories(dir / "elsewhere" / "quadtone" / "X");
        registerQuadCurveInstaller(installer);
        token = NotificationCenter::shared().observe(kDidInstallQuadCurve, [this](const std::any& payload) {
            // The cast needs the payload to be exactly a std::string, as install() posts it;
            // another type would throw here.
            notified.push_back(std::any_cast<std::string>(payload));
        });
        model->autoInstall = true;
        model->onQuadSaved = [this](const std::filesystem::path& url) { saved.push_back(url); };
    }
    void TearDown() override {
        // The installer port and the environment variable belong to the whole process, so both are
        // reset or the next test would inherit them.
        registerQuadCurveInstaller(nullptr);
        ::unsetenv("PALOMIR_QTR_ROOT");
    }
    void saveAs(const std::filesystem::path& chosen) {
        // The answer has to be queued before the panel opens. The drain afterwards lets work
        // waiting on the main queue finish before the test looks at the results.
        panels->enqueueSaveResponse(chosen);
        saveQuadWithPanel(model, "quad text\n", std::nullopt);
        MainQueue::drain();
    }
};

TEST_F(QuadCurveSavingTest, PanelSavesIntoAPrinterFolderAndInstalls) {
    // The upper-case extension is deliberate input: the file, the installer and the notification
    // must all come out with the plain name "warm".
    saveAs(dir / "QTR" / "quadtone" / "QuadP900" / "warm.QUAD");
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    const auto& request = panels->saveRequests()[0];
    EXPECT_EQ(request.nameFieldStringValue, "curve_name");
    EXPECT_EQ(request.allowedExtensions, std::vector<std::string>{"quad"});
    EXPECT_EQ(request.directory, dir / "QTR" / "quadtone");
    EXPECT_EQ(request.message, "Name must be < 40 characters, Use only letters, numbers, underscores or dashes.");
    const auto file = dir / "QTR" / "quadtone" / "QuadP900" / "warm.quad";
    EXPECT_EQ(readFile(file), "quad text\n");
    EXPECT_EQ(installer->calls, (std::vector<std::pair<std::string, std::string>>{{"QuadP900", "warm"}}));
    EXPECT_EQ(notified, std::vector<std::string>{"warm"});
    EXPECT_EQ(saved, std::vector<std::filesystem::path>{file});
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].files, std::vector<std::filesystem::path>{file});
}

TEST_F(QuadCurveSavingTest, OnlyQuadToneRIPsOwnFolderInstalls) {
    // Each of the two saves fails one condition for installing: the first has autoInstall on but
    // the wrong folder, the second the right folder but autoInstall off.
    saveAs(dir / "elsewhere" / "quadtone" / "X" / "warm.quad");  // shaped like one, but not QuadToneRIP's
    model->autoInstall = false;
    saveAs(dir / "QTR" / "quadtone" / "QuadP900" / "cool.quad");
    EXPECT_TRUE(installer->calls.empty());
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(workspace->calls().size(), 2u);  // revealed after every write
    EXPECT_EQ(saved.size(), 2u);
    // The second request was made with autoInstall off, so the panel gets no start folder although
    // the curve folder exists.
    EXPECT_EQ(panels->saveRequests()[1].directory, std::nullopt);

    installer->answer = false;  // a refused install posts nothing but still reveals
    model->autoInstall = true;
    saveAs(dir / "QTR" / "quadtone" / "QuadP900" / "refused.quad");
    // One call in total: the installer was asked about this third save only, and its refusal kept
    // the notification back.
    EXPECT_EQ(installer->calls.size(), 1u);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(workspace->calls().size(), 3u);
}

TEST_F(QuadCurveSavingTest, NameRuleOnThePanelPath) {
    // The second value says whether the name passes. The length limit applies without the
    // extension, so 40 letters plus ".quad" pass and 41 do not; "a" shows that the extension may
    // be left out. In the last row only the final ".quad" is removed, and the point that remains
    // makes it fail.
    const std::vector<std::pair<std::string, bool>> names = {
        {std::string(40, 'a') + ".quad", true},
        {std::string(41, 'a') + ".quad", false},
        {"a", true},
        {"a-b_9", true},
        {"9a.quad", false},
        {"_a.quad", false},
        {"-a.quad", false},
        {"a b.quad", false},
        {"a.b.quad", false},
        {"a.quadb.quad", false},
    };
    std::filesystem::create_directories(dir / "out");
    for (const auto& [name, valid] : names) {
        // Counting from before each save ties an alert to its own name: a valid one must add none,
        // an invalid one exactly one.
        const size_t alertsBefore = alerts->alerts().size();
        if (!valid) alerts->enqueueResponse(0);
        saveAs(dir / "out" / name);
        EXPECT_EQ(alerts->alerts().size(), alertsBefore + (valid ? 0 : 1)) << name;
    }
    // The last row is an invalid name, so the newest alert is the one for "a.quadb.quad".
    EXPECT_EQ(alerts->alerts().back().messageText, "Error Saving Quad File");
    EXPECT_EQ(alerts->alerts().back().style, AlertStyle::critical);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "a.quadb.quad"));
}

TEST_F(QuadCurveSavingTest, InstallingDirectly) {
    const auto folder = dir / "QTR" / "quadtone" / "QuadP900";
    QuadDataFile empty;
    // The empty model has no inks, which returns before the name and the curves are looked at.
    EXPECT_EQ(installCurve(empty, ramps(4), "warm", folder), std::nullopt);  // silent
    EXPECT_TRUE(alerts->alerts().empty());

    alerts->enqueueResponse(0);
    // A leading digit breaks the name rule, so no text is built and nothing is written.
    EXPECT_EQ(installCurve(*model, ramps(4), "2warm", folder), std::nullopt);
    EXPECT_EQ(alerts->alerts().back().messageText, "Invalid Curve Name");

    alerts->enqueueResponse(0);
    // Three curves for four inks make quadText throw before the write, which is why no warm.quad
    // may exist afterwards.
    EXPECT_EQ(installCurve(*model, ramps(3), "warm", folder), std::nullopt);  // a channel short
    EXPECT_NE(alerts->alerts().back().informativeText.find("Nothing was saved."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "warm.quad"));

    EXPECT_EQ(installCurve(*model, ramps(4), "warm", folder), folder / "warm.quad");
    EXPECT_EQ(installer->calls.back(), (std::pair<std::string, std::string>{"QuadP900", "warm"}));
    EXPECT_EQ(notified, std::vector<std::string>{"warm"});

    installer->answer = false;
    // Without a successful install the result is empty even though the file was written, so an
    // empty result does not mean that the folder is unchanged.
    EXPECT_EQ(installCurve(*model, ramps(4), "other", folder), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder / "other.quad"));  // the written file stays
}

TEST_F(QuadCurveSavingTest, FailedWriteKeepsTheOldCurve) {
    const auto folder = dir / "QTR" / "quadtone" / "QuadP900";
    writeFileAtomically(folder / "warm.quad", "old curve");
    // Flushed before the fork, so the child gets no copy of buffered output that could be printed
    // a second time.
    std::fflush(nullptr);
    // The size limit is set in a child process, because it would otherwise hit every later write
    // of the test program. The child reports by exit code and leaves through _exit, which skips
    // TearDown and destructors, so the temporary folder stays for the parent to inspect.
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 1024 bytes is too little for the curve: 4 channels of 256 values take at least a digit
        // and a line break each, 2048 bytes. With SIGXFSZ ignored, going over the limit makes the
        // write fail with an error instead of ending the process.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        alerts->enqueueResponse(0);
        auto result = installCurve(*model, ramps(4), "warm", folder);
        bool ok = !result && alerts->alerts().size() == 1 &&
                  alerts->alerts()[0].messageText == "Could Not Write Curve" &&
                  alerts->alerts()[0].informativeText.find(
                      "\n\nIf this is a permissions error, make sure you may write to that folder, or save the curve "
                      "manually into:\n" +
                      folder.string()) != std::string::npos &&
                  installer->calls.empty();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED comes first because the exit code means something only when the child ended by
    // itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(folder / "warm.quad"), "old curve");
    // A single entry means that the failed write left no partial or temporary file beside the old
    // curve.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace palomir
