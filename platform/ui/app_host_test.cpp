/*
 * Checks the application host from launch to exit, work posted to the GUI thread, and the reading
 * of file names from a command line. The lifecycle tests put an AppHost on the stack, run its
 * event loop with a delegate that logs callbacks, and compare the log once exec returns. The
 * delegates end the loop themselves with status 7, while a 20 second timer ends it with 99, so a
 * callback that never comes shows as a wrong status and not as a hang.
 */
#include "platform/ui/app_host.h"
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// Registered during static initialization, so it is in place before the tests run. GoogleTest owns
// and deletes the object; the pointer is not to be deleted here.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

TEST(AppHost, NumbersStayInTheCLocaleAfterQtStarts) {
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    // A locale with a decimal comma would print "1,50" here.
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
}

TEST(MainQueue, PostFromAWorkerRunsOnTheGuiThread) {
    std::atomic<bool> ran = false;
    std::atomic<bool> onGuiThread = false;
    std::atomic<bool> markedMain = false;
    std::thread worker([&] {
        MainQueue::post([&] {
            onGuiThread = QThread::currentThread() == qApp->thread();
            markedMain = MainQueue::isMainThread();
            // Set last: once the wait below sees `ran`, both other flags already hold their
            // results.
            ran = true;
        });
    });
    worker.join();
    // The closure refers to this test's locals, so the test must not return before it has run.
    // ASSERT stops here if it never did.
    ASSERT_TRUE(testing::processEventsUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onGuiThread);
    EXPECT_TRUE(markedMain);
}

// Every name goes on, also one that is no file: the window that reads its kind refuses it in
// an alert, whichever process it was named to; nothing is said on standard error.
TEST(CommandLineFiles, KeepsEveryNameInOrderAndSaysNothing) {
    palomir::testing::TempDir dir;
    for (const char* name : {"a.quad", "b c.tif", "--"}) std::ofstream(dir / name) << "x";
    std::filesystem::create_directory(dir / "folder");
    // Opening a pipe that has no writer blocks, so a commandLineFiles that opened the names to
    // look at them would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.quad").c_str(), 0600), 0);
    // The first "--" ends the options and is dropped; the second is then a plain name and comes
    // out as dir / "--". "sub/../a.quad" folds to a.quad although no "sub" exists, and %20 in the
    // URI becomes a space.
    QStringList args{"palomir-pro", QString::fromStdString((dir / "b c.tif").string()),
                     "a.quad",      "file://" + QString::fromStdString((dir / "b c.tif").string()).replace(" ", "%20"),
                     "missing.plm", QString::fromStdString((dir / "folder").string()),
                     "pipe.quad",   "sub/../a.quad",
                     "/dev/null",   "--",
                     "--"};
    std::stringstream err;
    auto* old = std::cerr.rdbuf(err.rdbuf());
    auto files = commandLineFiles(args, dir.path());
    std::cerr.rdbuf(old);
    std::vector<std::filesystem::path> expected{dir / "b c.tif",     dir / "a.quad", dir / "b c.tif",
                                                dir / "missing.plm", dir / "folder", dir / "pipe.quad",
                                                dir / "a.quad",      "/dev/null",    dir / "--"};
    EXPECT_EQ(files, expected);
    EXPECT_EQ(err.str(), "");
}

class RecordingDelegate : public ApplicationDelegate {
public:
    std::vector<std::string> events;
    std::vector<std::filesystem::path> opened;
    std::unique_ptr<QWidget> window;

    void applicationWillFinishLaunching() override { events.push_back("willFinish"); }
    void applicationDidFinishLaunching() override {
        events.push_back("didFinish");
        window = std::make_unique<QWidget>();
        window->show();
        window->activateWindow();
    }
    void applicationDidBecomeActive() override {
        // Activations that follow one another directly are logged once, so the expected list holds
        // however many the window system sends.
        if (events.empty() || events.back() != "didBecomeActive") events.push_back("didBecomeActive");
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    }
    void openURLs(const std::vector<std::filesystem::path>& paths) override {
        events.push_back("openURLs");
        opened.insert(opened.end(), paths.begin(), paths.end());
    }
    void applicationWillTerminate() override { events.push_back("willTerminate"); }
};

TEST(AppHost, DrivesTheDelegateThroughLaunchFilesActivationAndQuit) {
    palomir::testing::TempDir dir;
    // The command line names two.tif before one.quad, so a host that sorted the names would fail
    // the last check.
    std::ofstream(dir / "one.quad") << "x";
    std::ofstream(dir / "two.tif") << "x";
    std::string one = (dir / "one.quad").string(), two = (dir / "two.tif").string();
    std::vector<char*> argv{const_cast<char*>("palomir-pro"), two.data(), one.data(), nullptr};
    int argc = 3;
    AppHost host(argc, argv.data());
    EXPECT_EQ(AppHost::current(), &host);

    RecordingDelegate delegate;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    int status = host.exec(delegate);

    EXPECT_EQ(status, 7);
    std::vector<std::string> expected{"willFinish", "didFinish", "openURLs", "didBecomeActive", "willTerminate"};
    EXPECT_EQ(delegate.events, expected);
    EXPECT_EQ(delegate.opened, (std::vector<std::filesystem::path>{dir / "two.tif", dir / "one.quad"}));
}

class HandOverDelegate : public ApplicationDelegate {
public:
    AppHost* host = nullptr;
    std::filesystem::path late;
    std::vector<std::string> events;

    void applicationDidFinishLaunching() override {
        events.push_back("didFinish");
        // The zero timer fires from the event loop, after this callback has returned, so the late
        // file arrives as one from a later launch would.
        QTimer::singleShot(0, [this] {
            host->receiveHandOver({late});
            QCoreApplication::exit(7);
        });
    }
    void applicationDidBecomeActive() override { events.push_back("active"); }
    void openURLs(const std::vector<std::filesystem::path>& paths) override {
        for (const auto& p : paths) events.push_back("open " + p.filename().string());
    }
};

TEST(AppHost, FilesHandedOverBeforeLaunchWaitForItAndLaterOnesActivateFirst) {
    palomir::testing::TempDir dir;
    char name[] = "palomir-pro";
    char* argv[] = {name, nullptr};
    int argc = 1;
    AppHost host(argc, argv);
    // Handed over before exec, when there is no delegate yet to receive it: the file has to wait
    // for the launch.
    host.receiveHandOver({dir / "early.tif"});

    HandOverDelegate delegate;
    delegate.host = &host;
    delegate.late = dir / "late.tif";
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(host.exec(delegate), 7);
    auto& e = delegate.events;
    // The number of activations between the early and the late file is not fixed, so only the two
    // events at each end are checked.
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0], "didFinish");
    EXPECT_EQ(e[1], "open early.tif");
    EXPECT_EQ(e.back(), "open late.tif");
    EXPECT_EQ(e[e.size() - 2], "active");
}

}  // namespace
}  // namespace palomir
