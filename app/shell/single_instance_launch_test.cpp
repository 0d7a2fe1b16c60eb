// The real palomir-pro, started twice under the offscreen platform.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>
#include <functional>
#include <map>

#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real program in a scratch home and runtime directory. launch() leaves an instance
// running in the background, while secondLaunch() runs one to its end and returns its exit status
// and output. Both are given the same display and runtime directory, which is how the second finds
// the first one's socket.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(runtime.path().c_str(), 0700);
        // secondLaunch() runs in this directory, so the tests can name the file without a path.
        std::ofstream(runtime / "chart.tif") << "x";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        env.insert("PALOMIR_RESOURCE_DIR", QString::fromStdString((runtime / "no-resources").string()));
        // With the Wayland variable gone, DISPLAY is left to key the instance, which the tests
        // rely on when they switch displays.
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", QString::fromStdString(display));
        for (const auto& [name, value] : childHome())
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    // Kills what a test left running, so that no instance outlives its test or still writes to the
    // scratch directories while they are removed.
    void TearDown() override {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // The process belongs to `running`, and the pointer stays good when that vector grows. Started
    // means only that the program was executed, so a test still has to wait for serving() or
    // listening() before it launches a second one.
    QProcess* launch(const QStringList& args = {}) {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        p->setProcessEnvironment(env);
        p->start(QString(PALOMIR_BINARY_DIR) + "/app/shell/palomir-pro", args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }
    // The display's colon becomes an underscore in the file name: ":7" gives "instance-_7".
    fs::path socketFor(const std::string& onDisplay) const {
        return runtime / "Palomir-Pro" / ("instance-" + onDisplay);
    }
    // Tells only that the socket file exists, which is also true of one left behind by a killed
    // process.
    bool serving(const std::string& onDisplay = "_7") { return fs::exists(socketFor(onDisplay)); }
    // Somebody accepts connections on the socket (a stale socket file refuses them).
    bool listening() {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = socketFor("_7").string();
        // Copies one byte less than the array holds, so the zero from the initialisation above
        // still ends the path.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    // Blocks until the program ends or 10 seconds have passed. The second case shows as timedOut
    // in the result.
    ProcessResult secondLaunch(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& environment = {}) {
        ProcessRunner runner;
        runner.executable = std::string(PALOMIR_BINARY_DIR) + "/app/shell/palomir-pro";
        runner.arguments = args;
        runner.workingDirectory = runtime.path();
        runner.environmentAdditions = childHome();
        runner.environmentAdditions["QT_QPA_PLATFORM"] = "offscreen";
        runner.environmentAdditions["XDG_RUNTIME_DIR"] = runtime.path().string();
        // Additions can set a variable but not take one away, so it is made empty here where SetUp
        // removes it.
        runner.environmentAdditions["WAYLAND_DISPLAY"] = "";
        runner.environmentAdditions["DISPLAY"] = display;
        // Comes last, so that a test's own values replace the defaults above.
        for (const auto& [name, value] : environment) runner.environmentAdditions[name] = value;
        runner.timeout = 10s;
        return runner.run();
    }

    // A run of `launch` with the libvips start probe preloaded and the dynamic loader's
    // record of every object it maps: whether libvips was started, and the record.
    struct ImagingTrace {
        bool started = false;
        std::string mapped;
    };
    // `launch` must pass the given environment on to the program it runs. `name` keeps the records
    // of several traces in one test apart.
    ImagingTrace traceImaging(const std::function<ProcessResult(const std::map<std::string, std::string>&)>& launch,
                              const std::string& name) {
        const fs::path starts = runtime / (name + "-starts"), loads = runtime / (name + "-loads");
        // Options already set for this run are kept, and the new one is joined to them with a
        // colon.
        std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        // A preloaded library comes before the sanitizer's runtime, which it would refuse.
        sanitizer += (sanitizer.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        ProcessResult result = launch({{"LD_PRELOAD", PALOMIR_VIPS_START_PROBE},
                                       {"PALOMIR_VIPS_START_PROBE", starts.string()},
                                       {"LD_DEBUG", "files"},
                                       {"LD_DEBUG_OUTPUT", loads.string()},
                                       {"ASAN_OPTIONS", sanitizer}});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        ImagingTrace trace;
        // The probe's file is searched for no content: that it exists at all is the sign that
        // libvips was started.
        trace.started = fs::exists(starts);
        // One record per process, named after its id.
        for (const auto& entry : fs::directory_iterator(runtime.path()))
            if (entry.path().filename().string().rfind(loads.filename().string() + ".", 0) == 0)
                trace.mapped += contents(entry.path());
        // The records are joined in whatever order the directory lists them, so the text is good
        // for searching but not for reading a sequence.
        return trace;
    }

    // The launched programs get a home of their own, apart from this test program's.
    std::map<std::string, std::string> childHome() const {
        // Used by both ways of launching. Two instances with different homes would not share the
        // log and context files that the tests compare.
        return {{"HOME", home.path().string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()}};
    }

    // Counts lines holding the text, not occurrences. A file that does not exist yet gives 0, so a
    // test can poll a log before the program has created it.
    static int countLines(const fs::path& file, const std::string& text) {
        std::ifstream in(file);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
        return n;
    }
    // A missing file reads as an empty string, so a test that looks for the absence of a text also
    // needs a check that something was recorded.
    static std::string contents(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Not a display anything draws on: the programs run offscreen; it only keys the instance.
    std::string display = ":7";
    // Holds the sockets, the chart file, the probe's files and the loader's records.
    palomir::testing::TempDir runtime;
    palomir::testing::TempDir home;
    // Read by launch() only; secondLaunch() builds its environment from `display` and the
    // directories.
    QProcessEnvironment env;
    // Declared last and therefore destroyed first, while the scratch directories still exist.
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(LaunchTest, SecondLaunchHandsItsFileOverAndLeavesTheFirstAlone) {
    QProcess* first = launch();
    ASSERT_TRUE(testing::processEventsUntil([&] { return serving(); }));
    fs::path edition = home / "data" / "Palomir" / "Pro";
    // The socket can appear before the launch has finished. Waiting for this line keeps the first
    // instance's own late writes out of the comparison below.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return countLines(edition / "Logs" / "breadcrumbs.log", "applicationDidFinishLaunching") == 1; }));
    std::string context = contents(edition / "diagnostic-context.txt");

    ProcessResult second = secondLaunch({"chart.tif"});
    EXPECT_EQ(second.exitStatus, 0) << second.standardError;
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.standardError, "palomir-pro: opened in the running instance on :7\n");
    EXPECT_EQ(first->state(), QProcess::Running);
    // Still one line after two launches: the second process ended before it reached the launch
    // sequence, and the unchanged context file agrees.
    EXPECT_EQ(countLines(edition / "Logs" / "breadcrumbs.log", "App launching"), 1);
    EXPECT_EQ(contents(edition / "diagnostic-context.txt"), context);

    // The real launch: crash reporting first, the store opened, no MetricKit on Linux.
    std::string log = contents(edition / "Logs" / "breadcrumbs.log");
    // find gives npos, the largest value, for a missing line. A missing first or second line
    // therefore fails one of the two order checks, but a missing last line would pass them, which
    // is why it is tested by itself.
    auto crash = log.find("| CrashReporting: ");
    auto launching = log.find("| App launching v");
    auto finished = log.find("| applicationDidFinishLaunching");
    EXPECT_LT(crash, launching);
    EXPECT_LT(launching, finished);
    EXPECT_NE(finished, std::string::npos);
    EXPECT_EQ(log.find("MetricKitCollector: subscribed"), std::string::npos);
    EXPECT_EQ(log.find("Shared store unavailable"), std::string::npos);
}

// A launch that only hands its files over never starts the image library: it maps none of
// libvips' modules and never calls its start. The same probe sees both in a program that
// starts libvips, the vips command line.
TEST_F(LaunchTest, AHandOverLaunchNeverStartsTheImageLibrary) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the probe, built with ThreadSanitizer, is preloaded before its runtime is loaded, and the "
                    "control vips program has no ThreadSanitizer runtime at all";
#endif
    launch();
    // Waits for accepted connections, not just for the file, since the next launch must be able to
    // hand over instead of becoming the server.
    ASSERT_TRUE(testing::processEventsUntil([&] { return listening(); }));

    const ImagingTrace handOver =
        traceImaging([&](const auto& environment) { return secondLaunch({"chart.tif"}, environment); }, "hand-over");
    // Shows that the loader's record was written at all. On an empty record the searches for
    // absent libraries would pass without proving anything.
    EXPECT_NE(handOver.mapped.find("palomir-pro"), std::string::npos) << "the loader recorded nothing";
#if defined(PALOMIR_LAZY_LIBRARIES)
    // With lazy libraries a hand-over does not even map libvips. Otherwise the loader maps it at
    // program start, but its modules stay out and its start is not called in either build.
    EXPECT_EQ(handOver.mapped.find("libvips.so"), std::string::npos);
#else
    EXPECT_NE(handOver.mapped.find("libvips.so"), std::string::npos);
#endif
    EXPECT_EQ(handOver.mapped.find("vips-modules"), std::string::npos);
    EXPECT_FALSE(handOver.started);

    // The control run shows that the same searches do find the modules and the start when a
    // program uses libvips, so the negative results above carry weight.
    const ImagingTrace control = traceImaging(
        [&](const auto& environment) {
            ProcessRunner vips{"vips", {"--version"}};
            vips.environmentAdditions = environment;
            vips.timeout = 10s;
            return vips.run();
        },
        "control");
    EXPECT_NE(control.mapped.find("vips-modules"), std::string::npos);
    EXPECT_TRUE(control.started);
}

TEST_F(LaunchTest, AKilledInstanceLeavesNoStaleServer) {
    QProcess* first = launch();
    ASSERT_TRUE(testing::processEventsUntil([&] { return serving(); }));
    // Sends SIGKILL on Unix, which leaves the process no chance to remove its socket file.
    first->kill();
    first->waitForFinished(5000);
    ASSERT_TRUE(serving());  // the socket file outlives the process

    EXPECT_FALSE(listening());

    QProcess* next = launch();
    // serving() would be true at once because of the old file, so only an accepted connection
    // shows that the new instance has taken over.
    ASSERT_TRUE(testing::processEventsUntil([&] { return listening(); }));
    ProcessResult second = secondLaunch({});
    EXPECT_EQ(second.exitStatus, 0) << second.standardError;
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(LaunchTest, AnotherDisplayRunsItsOwnInstance) {
    QProcess* first = launch();
    ASSERT_TRUE(testing::processEventsUntil([&] { return serving(); }));

    // Both have to change: `env` reaches launch(), and `display` reaches secondLaunch(). The two
    // instances share a runtime directory and differ only in the name of their socket.
    display = ":8";
    env.insert("DISPLAY", QString::fromStdString(display));
    QProcess* other = launch();
    ASSERT_TRUE(testing::processEventsUntil([&] { return serving("_8"); }));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(other->state(), QProcess::Running);

    // Each display's next launch goes to its own instance.
    ProcessResult onEight = secondLaunch({});
    EXPECT_EQ(onEight.exitStatus, 0) << onEight.standardError;
    EXPECT_EQ(onEight.standardError, "palomir-pro: opened in the running instance on :8\n");
    // `env` can stay on the other display, since only secondLaunch() is used from here on.
    display = ":7";
    ProcessResult onSeven = secondLaunch({});
    EXPECT_EQ(onSeven.standardError, "palomir-pro: opened in the running instance on :7\n");
}

TEST_F(LaunchTest, VersionPrintsAboutAndStartsNothing) {
    ProcessResult version = secondLaunch({"--version"});
    EXPECT_EQ(version.exitStatus, 0) << version.standardError;
    // rfind with position 0 looks at the start only, so this asks whether the output begins with
    // these words.
    EXPECT_EQ(version.standardOutput.rfind("Palomir-Pro\nVersion: ", 0), 0u) << version.standardOutput;
    EXPECT_NE(version.standardOutput.find("\nLibraries: Qt "), std::string::npos) << version.standardOutput;
    EXPECT_NE(version.standardOutput.find("\nTest charts: "), std::string::npos) << version.standardOutput;
    EXPECT_EQ(version.standardError, "");
    // Neither directory exists, so this run left no socket and no log or data behind.
    EXPECT_FALSE(fs::exists(runtime / "Palomir-Pro"));
    EXPECT_FALSE(fs::exists(home / "data" / "Palomir"));
}

// The first window needs neither libvips (nor the seventy libraries it brings), the PDF
// reader, CUPS nor curl: the program maps each on its first call into it, and that call gets
// the library's own answer (the version the vips command line gives).
TEST_F(LaunchTest, TheStartWindowMapsNoLibraryItDoesNotUse) {
#if !defined(PALOMIR_LAZY_LIBRARIES)
    GTEST_SKIP() << "the sanitizer builds map every library at exec";
#endif
    const fs::path loads = runtime / "first-loads";
    // These go into `env`, so the loader records the long-running instance, which traceImaging
    // cannot follow because it waits for its program to end.
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", QString::fromStdString(loads.string()));
    launch();
    fs::path edition = home / "data" / "Palomir" / "Pro";
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return countLines(edition / "Logs" / "breadcrumbs.log", "applicationDidFinishLaunching") == 1; }));
    // With the launch finished and the socket open, the record covers the whole start of the
    // program and not just its first moments.
    ASSERT_TRUE(testing::processEventsUntil([&] { return listening(); }));
    std::string mapped;
    for (const auto& entry : fs::directory_iterator(runtime.path()))
        if (entry.path().filename().string().rfind(loads.filename().string() + ".", 0) == 0)
            mapped += contents(entry.path());
    EXPECT_NE(mapped.find("libQt6Widgets.so"), std::string::npos) << "the loader recorded nothing";
    // The names without an ending match every variant of the library, such as libpoppler-cpp or
    // libcurl-gnutls.
    for (const char* library : {"libvips.so", "libvips-cpp.so", "libpoppler", "libcups.so", "libcurl"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;

    const ImagingTrace version =
        traceImaging([&](const auto& environment) { return secondLaunch({"--version"}, environment); }, "version");
    // The same program does map libvips when asked for its version, so its absence above comes
    // from not being used yet.
    EXPECT_NE(version.mapped.find("libvips.so"), std::string::npos);
    // Run again without the trace, because traceImaging returns the loader's record and not the
    // program's output.
    ProcessResult ours = secondLaunch({"--version"});
    ProcessResult peer = ProcessRunner{"vips", {"--version"}}.run();
    ASSERT_EQ(peer.exitStatus, 0) << peer.standardError;
    // "vips-8.14.1" (and what it was built with, after a space).
    const std::string peerVersion = peer.standardOutput.substr(5, peer.standardOutput.find_first_of(" \n") - 5);
    // For "vips-8.14.1" and a line break, the end is found at 11, so the six characters from 5 on
    // give "8.14.1". The comma in the search keeps 8.14.1 from matching 8.14.10.
    EXPECT_NE(ours.standardOutput.find("libvips " + peerVersion + ","), std::string::npos)
        << ours.standardOutput << " against " << peer.standardOutput;
}

// Neither launch waits for the other, so either may win the socket. The test accepts both outcomes
// and asks only that one ends and the other stays.
TEST_F(LaunchTest, TwoLaunchesTogetherGiveOneServer) {
    QProcess* a = launch({"chart.tif"});
    QProcess* b = launch({"chart.tif"});
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }));
    // Picks the roles after the fact: the process that has ended handed over, and the other must
    // be the server.
    QProcess* ended = a->state() == QProcess::NotRunning ? a : b;
    QProcess* server = ended == a ? b : a;
    // Exit status 0 tells a hand-over from a launch that failed because the socket was taken.
    EXPECT_EQ(ended->exitCode(), 0) << ended->readAllStandardError().toStdString();
    EXPECT_EQ(server->state(), QProcess::Running);
}

}  // namespace
}  // namespace palomir
