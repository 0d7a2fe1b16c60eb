/*
 * Checks the way from a crash to a report file and on to an upload, using a fake reporter and fake
 * alerts but real files, real sockets and one child process that really crashes. The fixture gives
 * each test its own folder, log and diagnostic context, and fixes the clocks and the time zone so
 * that file names and times can be compared as text. Log lines pass through a queue, so the tests
 * drain it before they look at what was captured. For uploads, a small server on its own thread
 * hands the received request back through a future.
 */
#include "diagnostics/crash_reporting.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/wait.h>

#include <future>
#include <thread>

#include "diagnostics/metric_kit_collector.h"
#include "diagnostics/plm_diagnostic_context.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/test_support/diagnostics_test_support.h"
#include "diagnostics/version_strings.h"
#include "platform/crash/linux_crash_reporter.h"
#include "platform/crash/test_support/fake_crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

// Under AddressSanitizer our crash handler must be allowed in front of the sanitizer's own.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }

namespace palomir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::CapturingSystemLog;
using testing::ScopedTimeZone;

// Times all fall on 2025-03-07 in UTC: at(14, 5, 9) is 14:05:09 on that day.
system_clock::time_point at(int hour, int minute, int second) {
    return system_clock::time_point(sys_days{year{2025} / 3 / 7} + hours{hour} + minutes{minute} + seconds{second});
}

// Sorted because the order of a directory listing is unspecified. A folder that cannot be opened
// gives an empty list: with the error code the constructor does not throw and yields the end
// iterator.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Compares whole texts, so that a changed blank line or label shows up. The bundles differ in
// which optional parts are set.
TEST(CrashReportBundle, ReportTextLayout) {
    // Crash times are written in the current zone; without a fixed one the expected "14:05:09 Z"
    // would depend on the machine.
    ScopedTimeZone utc("UTC");
    CrashReportBundle full{"CRASH",
                           "1.2.3",
                           "45",
                           "6.1.0",
                           "crumbs",
                           "context",
                           "LinuxCrashReporter",
                           at(14, 5, 9),
                           "Key window: 'W'\nLast action: none\nRecorded: t"};
    EXPECT_EQ(full.reportText(),
              "==== PalomirAtelier Crash Report ====\n"
              "Source:      LinuxCrashReporter\n"
              "App Version: 1.2.3 (45)\n"
              "OS Version:  6.1.0\n"
              "Crash Time:  2025-03-07 14:05:09 Z\n"
              "\n"
              "---- Session State at Crash (key window and last action) ----\n"
              "Key window: 'W'\nLast action: none\nRecorded: t\n"
              "\n"
              "---- Diagnostic Context (input data) ----\ncontext\n\n"
              "---- Recent Breadcrumbs ----\ncrumbs\n\n"
              "---- Crash ----\nCRASH\n");
    // Neither crash time nor session state is set, so both parts vanish with their labels. The
    // newline at the end of the breadcrumbs is kept: "crumbs\n" is followed by one more blank line
    // than "crumbs" above.
    CrashReportBundle bare{"CRASH",   "1.2.3",     "45",         "6.1.0",     "crumbs\n",
                           "context", "MetricKit", std::nullopt, std::nullopt};
    EXPECT_EQ(bare.reportText(),
              "==== PalomirAtelier Crash Report ====\n"
              "Source:      MetricKit\n"
              "App Version: 1.2.3 (45)\n"
              "OS Version:  6.1.0\n"
              "\n"
              "---- Diagnostic Context (input data) ----\ncontext\n\n"
              "---- Recent Breadcrumbs ----\ncrumbs\n\n\n"
              "---- Crash ----\nCRASH\n");
    // An optional that holds an empty string still counts as set: the session heading is printed
    // with nothing under it, whereas nullopt leaves the whole section out.
    CrashReportBundle empty{"", "", "", "", "", "", "", std::nullopt, ""};
    EXPECT_EQ(empty.reportText(),
              "==== PalomirAtelier Crash Report ====\n"
              "Source:      \nApp Version:  ()\nOS Version:  \n\n"
              "---- Session State at Crash (key window and last action) ----\n\n\n"
              "---- Diagnostic Context (input data) ----\n\n\n"
              "---- Recent Breadcrumbs ----\n\n\n"
              "---- Crash ----\n\n");
    CrashReportBundle noSession = full;
    noSession.sessionState.reset();
    EXPECT_EQ(noSession.reportText().find("Session State"), std::string::npos);
    // With the session state gone, one blank line separates the crash time from the next section.
    EXPECT_NE(noSession.reportText().find("Crash Time:  2025-03-07 14:05:09 Z\n\n---- Diagnostic"), std::string::npos);

    EXPECT_EQ(crashReportFileName(at(14, 5, 9), 1), "crash-2025-03-07_14-05-09.txt");
    EXPECT_EQ(crashReportFileName(at(14, 5, 9), 2), "crash-2025-03-07_14-05-09-2.txt");
}

class CrashReportingTest : public ::testing::Test {
protected:
    // The disk sink's clock stands at 14:05:09, which becomes the file name of bundles that carry
    // no crash time. The folders are made here, before a test can write into them.
    CrashReportingTest()
        : log(dir / "Logs"),
          context(contextEnvironment()),
          disk(
              folderProvider(), [] { return at(14, 5, 9); }, &log) {
        fs::create_directories(dir / "Logs");
        fs::create_directories(dir / "CrashReports");
        // updateSessionState() ignores calls from other threads, so the thread running the test
        // has to count as the main one.
        MainQueue::markCurrentThreadAsMain();
    }

    // Snapshots are recorded at 14:00:00 by process 777. Fake reports use the same pid and a later
    // crash time, so a snapshot can be matched to the crashed run and its age worked out.
    PLMDiagnosticContext::Environment contextEnvironment() {
        PLMDiagnosticContext::Environment e;
        e.snapshotFileURL = [this] { return std::optional<fs::path>(dir / "diagnostic-context.txt"); };
        e.clock = [] { return at(14, 0, 0); };
        e.processID = 777;
        return e;
    }
    DiskSink::FolderProvider folderProvider() {
        return [this] { return std::optional<fs::path>(dir / "CrashReports"); };
    }

    // A CrashReporting whose reporter is `fake` (none: creation fails).
    std::unique_ptr<CrashReporting> makeReporting(std::unique_ptr<FakeCrashReporter> fake, bool debugger = false) {
        CrashReporting::Services services;
        // std::function needs a callable that can be copied, which a lambda owning a unique_ptr is
        // not, so a shared holder carries the fake. It can be handed out once: a second install()
        // would receive null.
        auto holder = std::make_shared<std::unique_ptr<FakeCrashReporter>>(std::move(fake));
        services.createReporter = [holder]() -> std::unique_ptr<CrashReporter> { return std::move(*holder); };
        services.isDebuggerAttached = [debugger] { return debugger; };
        services.log = &log;
        services.context = &context;
        return std::make_unique<CrashReporting>(services, disk);
    }

    // Running an empty block synchronously on the log's queue lets the lines queued before it
    // arrive first. Without this wait a message logged just before could be missing from the
    // result.
    std::vector<std::string> appMessages() {
        log.queue()->sync([] {});
        std::vector<std::string> out;
        const auto lines = syslog.lines();
        const auto messages = syslog.messages();
        // The two lists run in parallel: index i is the same entry in both, once with its category
        // and once as plain message text.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].category == "app") out.push_back(messages[i]);
        }
        return out;
    }

    // The order of these members matters. The zone and the folder come first because the later
    // ones depend on them, and destruction runs in reverse, so the log is gone before the system
    // log it writes to and the folder goes after both.
    ScopedTimeZone utc{"UTC"};
    testing::TempDir dir;
    CapturingSystemLog syslog;
    PLMLog log;
    PLMDiagnosticContext context;
    DiskSink disk;
};

// Each row is one way install() can end, with the single log line it must leave and the state of
// the handler afterwards.
TEST_F(CrashReportingTest, InstallPaths) {
    struct Row {
        const char* name;
        bool create;
        bool debugger;
        std::optional<std::string> enableError;
        std::string line;
        bool enabled;
    };
    const Row rows[] = {
        {"creation fails", false, false, std::nullopt, "CrashReporting: could not create LinuxCrashReporter", false},
        {"debugger", true, true, std::nullopt,
         "CrashReporting: debugger attached; handler not enabled (run detached to capture crashes). Pending reports "
         "still processed.",
         false},
        {"enable fails", true, false, "no signals today",
         "CrashReporting: failed to enable crash reporter: no signals today", false},
        {"installed", true, false, std::nullopt, "CrashReporting: crash handler installed (signals)", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = appMessages().size();
        // Left null for the first row, which makes createReporter return null and takes the
        // creation failure path.
        std::unique_ptr<FakeCrashReporter> fake;
        if (row.create) {
            fake = std::make_unique<FakeCrashReporter>();
            fake->enableError = row.enableError;
        }
        auto reporting = makeReporting(std::move(fake), row.debugger);
        std::vector<std::string> order;
        reporting->trailInstaller = [&] { order.push_back("trail"); };
        reporting->install();
        // The trail installer ran exactly once, also in the row where no reporter could be
        // created.
        ASSERT_EQ(order, std::vector<std::string>{"trail"});
        const auto messages = appMessages();
        // All rows write to the same fixture log, so the new line is counted against the total
        // from before.
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), row.line);
        EXPECT_EQ(reporting->isHandlerEnabled(), row.enabled);
        EXPECT_EQ(reporting->reporter() != nullptr, row.create);
        reporting->updateSessionState("Key window: none");
        // A reporter also exists with the debugger attached or after enable() failed, yet no
        // session text may reach it then; just the last row expects one write.
        if (row.create) {
            auto* fakeReporter = static_cast<FakeCrashReporter*>(reporting->reporter());
            EXPECT_EQ(fakeReporter->customDataWritten.size(), row.enabled ? 1u : 0u);
        }
    }
}

// Four calls lead to two writes: the second "A" is unchanged, and the worker's text is turned away
// by the thread check.
TEST_F(CrashReportingTest, SessionStateIsStoredOnlyFromTheMainThreadAndWhenChanged) {
    auto reporting = makeReporting(std::make_unique<FakeCrashReporter>());
    reporting->install();
    auto* fake = static_cast<FakeCrashReporter*>(reporting->reporter());
    reporting->updateSessionState("A");
    reporting->updateSessionState("A");
    // Joined before the next call, so the worker's attempt is over by then and does not overlap
    // with the main thread's use of the reporter.
    std::thread([&] { reporting->updateSessionState("from a worker"); }).join();
    reporting->updateSessionState("B\xFF");
    // The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, whose bytes are EF BF BD. The
    // remembered text must be the repaired one, as the next comparison uses it.
    EXPECT_EQ(fake->customDataWritten, (std::vector<std::string>{"A", "B\xEF\xBF\xBD"}));
    EXPECT_EQ(reporting->lastSessionState(), "B\xEF\xBF\xBD");
}

// Follows a pending record through to the text of its file, with and without session state and
// snapshot. The rows also show which placeholder stands in for a missing part.
TEST_F(CrashReportingTest, PendingReportBecomesAFile) {
    struct Row {
        const char* name;
        std::optional<std::string> custom;
        bool snapshot;
        std::string expectedSession;
    };
    const Row rows[] = {
        {"no custom data, no snapshot", std::nullopt, false, "(none recorded)"},
        {"invalid custom data", std::string("bad \xFF"), false, "(none recorded)"},
        {"state and snapshot", std::string("Key window: 'Lin'\nLast action: click"), true,
         "Key window: 'Lin'\nLast action: click"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one folder. A file left by the row before would spoil the count and, as
        // the crash time is the same, push the new name to "-2".
        for (const auto& f : filesIn(dir / "CrashReports")) fs::remove(f);
        fs::remove(dir / "diagnostic-context.txt");
        // A context of its own for each row, because processing a report takes over the snapshot
        // and so changes the context's state.
        PLMDiagnosticContext fresh(contextEnvironment());
        if (row.snapshot) fresh.recordMeasurement("chart.txt", std::vector<std::string>{"1 2 3"});

        auto fake = std::make_unique<FakeCrashReporter>();
        fake->pendingData = "bytes";
        fake->report.crashTime = at(14, 3, 0);
        fake->report.pid = 777;
        fake->report.customData = row.custom;
        // A reporter without a text form forces the placeholder that is expected in the crash
        // section below.
        fake->text = std::nullopt;
        CrashReporting::Services services;
        auto holder = std::make_shared<std::unique_ptr<FakeCrashReporter>>(std::move(fake));
        services.createReporter = [holder]() -> std::unique_ptr<CrashReporter> { return std::move(*holder); };
        // With a debugger attached the handler stays off, but the reporter is kept and the pending
        // report must still be processed.
        services.isDebuggerAttached = [] { return true; };
        services.log = &log;
        services.context = &fresh;
        CrashReporting reporting(services, disk);
        reporting.install();
        auto* reporter = static_cast<FakeCrashReporter*>(reporting.reporter());
        // Taken after install(), so that its own line is not counted and just the two lines from
        // processing remain.
        const auto before = appMessages().size();
        reporting.processPendingReport();

        const auto files = filesIn(dir / "CrashReports");
        ASSERT_EQ(files.size(), 1u);
        // The name follows the crash time of 14:03:00 and not the sink's clock, which says
        // 14:05:09.
        EXPECT_EQ(files[0].filename(), "crash-2025-03-07_14-03-00.txt");
        const std::string text = readFile(files[0]);
        EXPECT_NE(text.find("Source:      LinuxCrashReporter\n"), std::string::npos);
        EXPECT_NE(text.find("App Version: " + appVersionString() + " (" + appBuildString() + ")\n"), std::string::npos);
        EXPECT_NE(text.find("Crash Time:  2025-03-07 14:03:00 Z\n"), std::string::npos);
        EXPECT_NE(
            text.find("---- Session State at Crash (key window and last action) ----\n" + row.expectedSession + "\n\n"),
            std::string::npos);
        EXPECT_NE(text.find("---- Crash ----\n(LinuxCrashReporter produced no text representation)\n"),
                  std::string::npos);
        if (row.snapshot) {
            // The snapshot was recorded at 14:00:00 and the crash happened at 14:03:00, which
            // gives the age of 3 minutes 0 seconds.
            EXPECT_NE(text.find("---- Diagnostic Context (input data) ----\nAge at crash: 3 minutes 0 seconds (crash "
                                "at 2025-03-07 14:03:00 Z).\n==== Diagnostic Context Snapshot ====\n"),
                      std::string::npos)
                << text;
            EXPECT_FALSE(fs::exists(dir / "diagnostic-context.txt")) << "taken after the report read it";
        } else {
            EXPECT_NE(text.find("---- Diagnostic Context (input data) ----\n(no diagnostic context captured)\n"),
                      std::string::npos);
        }
        EXPECT_FALSE(reporter->pendingData);
        const auto messages = appMessages();
        ASSERT_EQ(messages.size(), before + 2);
        EXPECT_EQ(messages[before], "DiskSink: wrote crash report to " + files[0].string());
        // Mode 0600 lets the owner alone read and write the file, since a report can hold file
        // paths and input data.
        EXPECT_EQ(fs::status(files[0]).permissions(), fs::perms(0600));
        EXPECT_EQ(messages[before + 1], "CrashReporting: pending report processed and purged");
        // rfind() with position 0 tests for a prefix. The snapshot file is gone by now, but the
        // context still offers its content as text from the earlier session; without a snapshot
        // the placeholder comes back.
        EXPECT_EQ(fresh.previousSessionSnapshotForReport().rfind(row.snapshot ? "Left by" : "(no diag", 0), 0u);
    }
}

// Loading and parsing can each throw, and both must end alike: the record is gone, no file
// appears, and the log carries the text of the exception.
TEST_F(CrashReportingTest, UnreadablePendingReportIsPurgedWithoutAFile) {
    for (bool loadFails : {true, false}) {
        auto fake = std::make_unique<FakeCrashReporter>();
        fake->pendingData = "bytes";
        if (loadFails)
            fake->loadError = "cannot open";
        else
            fake->parseError = "wrong magic";
        auto reporting = makeReporting(std::move(fake));
        reporting->install();
        auto* reporter = static_cast<FakeCrashReporter*>(reporting->reporter());
        reporting->processPendingReport();
        EXPECT_TRUE(filesIn(dir / "CrashReports").empty());
        EXPECT_FALSE(reporter->pendingData);
        EXPECT_EQ(appMessages().back(), std::string("CrashReporting: failed to load/parse pending report: ") +
                                            (loadFails ? "cannot open" : "wrong magic"));
    }
}

// Each pass of the loop stands for one launch with the same record: it survives the first two
// failed writes and is given up on the third.
TEST_F(CrashReportingTest, PendingReportSurvivesTwoFailedWrites) {
    fs::remove_all(dir / "CrashReports");
    // A plain file in the place of the folder makes the writes fail. Taking away permissions would
    // not do, since they do not stop a test run as root.
    writeFileAtomically(dir / "CrashReports", "a file in the way");
    DiskSink blocked([this]() -> std::optional<fs::path> { return std::optional<fs::path>(dir / "CrashReports"); }, {},
                     &log);
    auto fake = std::make_unique<FakeCrashReporter>();
    // Taken before the fake moves into the holder. The object itself stays put, and after
    // install() it is owned by `reporting`, so the pointer is good until the end of the test.
    FakeCrashReporter* reporter = fake.get();
    fake->pendingData = "bytes";
    CrashReporting::Services services;
    auto holder = std::make_shared<std::unique_ptr<FakeCrashReporter>>(std::move(fake));
    services.createReporter = [holder]() -> std::unique_ptr<CrashReporter> { return std::move(*holder); };
    services.isDebuggerAttached = [] { return false; };
    services.log = &log;
    services.context = &context;
    CrashReporting reporting(services, blocked);
    reporting.install();
    // One reporter across the launches: it stands for the record on disk.
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        reporting.processPendingReport();
        EXPECT_EQ(reporter->pendingData.has_value(), launch < 3);
        // The purge line has to be the last one at launch 3 and must not be the last one at
        // launches 1 and 2, where processing stops after the failed write.
        const auto messages = appMessages();
        const bool purgedLine = messages.back() == "CrashReporting: pending report processed and purged";
        EXPECT_EQ(purgedLine, launch == 3);
        EXPECT_NE(std::find_if(
                      messages.begin(), messages.end(),
                      [](const std::string& m) { return m.rfind("DiskSink: failed to write crash report: ", 0) == 0; }),
                  messages.end());
    }
    // The failed attempts must not have replaced or changed the file that was in the way.
    EXPECT_EQ(readFile(dir / "CrashReports"), "a file in the way");
}

TEST_F(CrashReportingTest, DiskSinkNamesAndErrors) {
    // This bundle has no crash time, so its file is named after the sink's clock, 14:05:09.
    CrashReportBundle bundle{"x", "1", "2", "3", "b", "c", "MetricKit", std::nullopt, std::nullopt};
    bool delivered = false;
    disk.send(bundle, [&](bool ok) { delivered = ok; });
    EXPECT_TRUE(delivered);
    disk.send(bundle, [&](bool ok) { delivered = ok; });
    // The "-2" file was written second but sorts first, because '-' comes before '.' in the
    // character order.
    EXPECT_EQ(filesIn(dir / "CrashReports"),
              (std::vector<fs::path>{dir / "CrashReports" / "crash-2025-03-07_14-05-09-2.txt",
                                     dir / "CrashReports" / "crash-2025-03-07_14-05-09.txt"}));
    // The first two names are taken by the sends above. Filling 3 to 100 uses up the range, so the
    // next send has to report failure instead of overwriting a file.
    for (int i = 3; i <= 100; ++i) writeFileAtomically(dir / "CrashReports" / crashReportFileName(at(14, 5, 9), i), "");
    disk.send(bundle, [&](bool ok) { delivered = ok; });
    EXPECT_FALSE(delivered);
    EXPECT_EQ(appMessages().back(), "DiskSink: failed to write crash report: no free crash report file name");

    DiskSink nowhere([] { return std::optional<fs::path>(); }, {}, &log);
    // Set to true beforehand, so that a false afterwards proves the completion really ran.
    delivered = true;
    nowhere.send(bundle, [&](bool ok) { delivered = ok; });
    EXPECT_FALSE(delivered);
    EXPECT_EQ(appMessages().back(), "DiskSink: could not resolve crash reports directory");
}

// A one-shot HTTP server on loopback that answers with a canned reply.
// A one-request web server on loopback, speaking TLS with a certificate made for it when
// `tls` is set, plain HTTP otherwise.
class LoopbackServer {
public:
    // The socket is bound and listening before the constructor returns, so a client can connect at
    // once even if the thread has not reached accept() yet; the kernel queues the connection. Port
    // 0 in the zeroed address asks the kernel for a free port.
    explicit LoopbackServer(std::string reply, bool tls = true) {
        if (tls) {
            const auto& certificate = LoopbackCertificate::shared();
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(context_, certificate.certificate.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(context_, certificate.key.c_str(), SSL_FILETYPE_PEM);
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // getsockname() reads back the port that the kernel picked; url() needs it.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 1);
        // Started last, when the members it uses are set. It serves one connection and then ends,
        // so a test needs a new server for each request.
        thread_ = std::thread([this, reply = std::move(reply)] {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            SSL* ssl = nullptr;
            if (context_) {
                ssl = SSL_new(context_);
                SSL_set_fd(ssl, client);
                // A client that does not trust the certificate breaks off here. request_ then gets
                // no value, so a test that expects this must not wait on the future.
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    ::close(client);
                    return;
                }
            }
            std::string request;
            char buffer[4096];
            // A request may arrive in several pieces, so reading goes on until the header and the
            // announced body are complete. With the header ending at offset 100 and a length of
            // 20, 124 bytes are needed: 100, the 4 of the blank line, and 20.
            for (;;) {
                const auto headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const auto lengthAt = request.find("Content-Length: ");
                    // 16 is the length of "Content-Length: ". std::stoul() stops at the first
                    // character that is not a digit, so the rest of the header may follow the
                    // number.
                    const std::size_t bodyLength =
                        lengthAt == std::string::npos ? 0 : std::stoul(request.substr(lengthAt + 16));
                    if (request.size() >= headerEnd + 4 + bodyLength) break;
                }
                const ssize_t n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : ::recv(client, buffer, sizeof buffer, 0);
                // A closed or failing connection ends the reading too, and what has arrived so far
                // is still handed over.
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Published before the reply is sent, so a test whose client has its answer finds the
            // request ready.
            request_.set_value(request);
            if (ssl) {
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
                SSL_free(ssl);
            } else {
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        });
    }
    // shutdown() wakes a thread that is still waiting in accept(), as happens when no client ever
    // connects; otherwise join() would block for good. The TLS context is freed after the join
    // because the thread may be using it until then.
    ~LoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        if (context_) SSL_CTX_free(context_);
    }
    std::string url() const {
        return std::string(context_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/reports";
    }
    // May be called once per server, as a promise gives out its future a single time and throws on
    // a second request.
    std::future<std::string> request() { return request_.get_future(); }
    // The authority a client must trust to reach this server.
    static fs::path authority() { return LoopbackCertificate::shared().certificate; }

private:
    // One self-signed certificate for 127.0.0.1, made by the openssl tool for this test run.
    struct LoopbackCertificate {
        // Declared before the two paths, which are built from it.
        testing::TempDir dir;
        fs::path certificate = dir / "loopback.pem";
        fs::path key = dir / "loopback.key";
        // The certificate signs itself, so the same file serves as the server's certificate and as
        // the authority a client trusts. The key is stored without a passphrase, which lets the
        // server load it unattended.
        LoopbackCertificate() {
            const auto made =
                ProcessRunner{"openssl",
                              {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                               "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-keyout", key.string(), "-out", certificate.string()}}
                    .run();
            EXPECT_EQ(made.exitStatus, 0) << made.standardError;
        }
        // Made at first use and not destroyed, so that servers share one certificate and its files
        // are not removed while one may need them.
        static const LoopbackCertificate& shared() {
            static const LoopbackCertificate* instance = new LoopbackCertificate;
            return *instance;
        }
    };

    // Null means plain HTTP; the thread, the destructor and url() choose their way by it.
    SSL_CTX* context_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::promise<std::string> request_;
};

// Turns the asynchronous send into a blocking one. The promise lives on this stack frame, and
// get() holds the frame until the completion has delivered its value.
bool sendAndWait(HTTPSink& sink, const CrashReportBundle& bundle) {
    std::promise<bool> result;
    sink.send(bundle, [&](bool ok) { result.set_value(ok); });
    return result.get_future().get();
}

// Takes one sink through being disabled, through different replies, a dead port and unusable
// endpoints. Each part changes just the settings it is about, and the last log line tells which
// path was taken.
TEST_F(CrashReportingTest, HTTPSinkUploads) {
    // The quotes and the accented letter take several bytes each in UTF-8, so a body length
    // counted in characters would cut the text short and fail the comparison below.
    const CrashReportBundle bundle{"crash “é”",          "1",          "2",         "3", "b", "c",
                                   "LinuxCrashReporter", std::nullopt, std::nullopt};
    HTTPSink sink(&log);
    EXPECT_FALSE(sendAndWait(sink, bundle));
    EXPECT_EQ(appMessages().back(), "HTTPSink: disabled or no endpoint; not sending");

    sink.isEnabled = true;
    sink.certificateAuthorities = LoopbackServer::authority();
    struct Row {
        const char* reply;
        bool delivered;
        const char* line;
    };
    // The reply alone decides these rows: 204 counts as delivered, 404 does not, and bytes that
    // are no HTTP reply are logged as status -1. The request must have gone out whole in each
    // case.
    const Row rows[] = {
        {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", true, "HTTPSink: send finished, status 204"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, "HTTPSink: send finished, status 404"},
        {"just some bytes\n", false, "HTTPSink: send finished, status -1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        LoopbackServer server(row.reply);
        auto request = server.request();
        sink.endpoint = server.url();
        EXPECT_EQ(sendAndWait(sink, bundle), row.delivered);
        EXPECT_EQ(appMessages().back(), row.line);
        const std::string captured = request.get();
        EXPECT_EQ(captured.rfind("POST /reports HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(captured.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
        // The body starts 4 bytes after the header's end is found, past the blank line, and must
        // equal the report text byte for byte.
        EXPECT_EQ(captured.substr(captured.find("\r\n\r\n") + 4), bundle.reportText());
    }

    // Binding and closing again yields a port number on which nobody listens, so the connection
    // attempt fails before any HTTP is spoken.
    int refused = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(refused, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(refused, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(refused);
    sink.endpoint = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    EXPECT_FALSE(sendAndWait(sink, bundle));
    // Just the prefix is compared, since the rest describes the particular connection error.
    EXPECT_EQ(appMessages().back().rfind("HTTPSink: send failed: ", 0), 0u);

    {  // a certificate nobody vouches for
        LoopbackServer server("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
        // This sink names no authorities of its own, so the system's apply, and they do not
        // include the one made for this run. The other sink reaches the same kind of server
        // because it was given that certificate.
        HTTPSink untrusting(&log);
        untrusting.isEnabled = true;
        untrusting.endpoint = server.url();
        EXPECT_FALSE(sendAndWait(untrusting, bundle));
        EXPECT_EQ(appMessages().back().rfind("HTTPSink: send failed: ", 0), 0u);
    }

    // Reports hold file paths: nothing goes out unencrypted, not even to a listening server.
    LoopbackServer plain("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", false);
    // Three ways of not being usable: a plain http URL with a server really listening, another
    // scheme altogether, and https without a host.
    for (const std::string& endpoint : {plain.url(), std::string("file:///etc/passwd"), std::string("https:")}) {
        sink.endpoint = endpoint;
        EXPECT_FALSE(sendAndWait(sink, bundle)) << endpoint;
        EXPECT_EQ(appMessages().back(), "HTTPSink: the endpoint is not an https URL; not sending");
    }
}

// Plays both answers to the question. Refusing must end with a log line, and consenting must lead
// to a real upload whose result is logged.
TEST_F(CrashReportingTest, UploadConsent) {
    testing::InstalledAlertService alerts;
    const CrashReportBundle bundle{"x", "1", "2", "3", "b", "c", "LinuxCrashReporter", std::nullopt, std::nullopt};
    // The consent line is logged from the upload's pool thread, which may still be leaving
    // the logger when the test ends: like the shared logger, this one is never destroyed.
    static PLMLog* consentLog = new PLMLog(std::nullopt);
    CrashReporting::Services services;
    // offerUpload() needs no reporter and install() is not called here, so an empty one will do.
    services.createReporter = [] { return std::unique_ptr<CrashReporter>(); };
    services.isDebuggerAttached = [] { return false; };
    services.log = consentLog;
    services.context = &context;
    CrashReporting reporting(services, disk);
    // Drains the queue first, like appMessages(), and gives an empty string while nothing has been
    // logged, so the polling below can compare without a special case.
    auto lastMessage = [&] {
        consentLog->queue()->sync([] {});
        const auto messages = syslog.messages();
        return messages.empty() ? std::string() : messages.back();
    };

    // Queued in advance, because offerUpload() asks and waits within the call, and the answer has
    // to be there by then.
    alerts->enqueueButton("Don't Send");
    reporting.offerUpload(bundle);
    EXPECT_EQ(lastMessage(), "CrashReporting: user declined to send crash report");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& shown = alerts->alerts()[0];
    EXPECT_EQ(shown.messageText, "Send Crash Report?");
    EXPECT_EQ(shown.informativeText,
              "Palomir closed unexpectedly last time. Would you like to send a crash report to help fix the problem? "
              "The report includes file paths and diagnostic details.");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Send Report", "Don't Send"}));

    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto request = server.request();
    reporting.httpSink = HTTPSink(consentLog);
    // offerUpload() does not look at this flag itself, but the sink refuses to send while it is
    // false.
    reporting.httpSink.isEnabled = true;
    reporting.httpSink.endpoint = server.url();
    reporting.httpSink.certificateAuthorities = LoopbackServer::authority();
    alerts->enqueueButton("Send Report");
    reporting.offerUpload(bundle);
    request.get();
    // The request having arrived does not mean the completion has run, as that happens later on a
    // pool thread. The loop looks up to 1000 times, 10 ms apart, which allows about ten seconds.
    for (int i = 0; i < 1000 && lastMessage().rfind("CrashReporting: consented", 0) != 0; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(lastMessage(), "CrashReporting: consented upload finished, success=true");
}

// The child installs the real handler, stores a session text and writes to an unmapped address.
// The parent then acts as the next launch on the same pending folder and must find the crash
// there.
TEST_F(CrashReportingTest, RealCrashInAChildBecomesAReportAtTheNextLaunch) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the child starts threads after fork, which ThreadSanitizer does not support";
#endif
    const fs::path folder = dir / "pending";
    // fork() copies unwritten output buffers along with the rest of the memory; flushing first
    // keeps that text from being able to appear twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        MainQueue::markCurrentThreadAsMain();
        // fork() carries over the calling thread alone, so the child makes a log of its own
        // instead of relying on the fixture's log and its queue.
        PLMLog childLog(std::nullopt);
        CrashReporting::Services services;
        services.createReporter = [folder]() -> std::unique_ptr<CrashReporter> {
            return LinuxCrashReporter::create({folder});
        };
        services.isDebuggerAttached = [] { return false; };
        services.log = &childLog;
        services.context = &context;
        CrashReporting reporting(services, disk);
        reporting.install();
        // The exit codes tell the parent what went wrong: 3 when the handler could not be enabled,
        // 4 when the write did not end the process. _exit() skips the exit handlers and cleanup
        // that belong to the parent's test run.
        if (!reporting.isHandlerEnabled()) ::_exit(3);
        // The parent expects exactly this text in its report. The two processes share no ordinary
        // memory after the fork, so it can get there just through the record in the pending
        // folder.
        reporting.updateSessionState("Key window: 'Probe' (ProbeScreen)\nLast action: click: QPushButton 'Go'");
        *reinterpret_cast<volatile int*>(0x20) = 1;
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler runs after ours and ends the process its way.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 3) << WEXITSTATUS(status);
#else
    // The child must still die of the signal itself, which shows that the handler records the
    // crash without swallowing it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
#endif

    CrashReporting::Services services;
    services.createReporter = [folder]() -> std::unique_ptr<CrashReporter> {
        return LinuxCrashReporter::create({folder});
    };
    services.isDebuggerAttached = [] { return true; };  // never enable the handler in the test process
    services.log = &log;
    services.context = &context;
    // Stands for the application at its next start: a new object with a new reporter that shares
    // nothing with the child but the folder.
    CrashReporting reporting(services, disk);
    reporting.install();
    reporting.processPendingReport();
    const auto files = filesIn(dir / "CrashReports");
    ASSERT_EQ(files.size(), 1u);
    const std::string text = readFile(files[0]);
    EXPECT_NE(text.find("---- Session State at Crash (key window and last action) ----\nKey window: 'Probe' "
                        "(ProbeScreen)\nLast action: click: QPushButton 'Go'\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("---- Crash ----\nProcess:       "), std::string::npos);
    // The child wrote to address 0x20, in the unmapped lowest page. This is why the signal code is
    // SEGV_MAPERR and the fault address is that same number.
    EXPECT_NE(text.find("Signal:        SIGSEGV (SEGV_MAPERR)\nFault Address: 0x20\n"), std::string::npos);
    // The file was written, so the record must be purged, or the same crash would be reported
    // again at the next launch.
    EXPECT_FALSE(reporting.reporter()->hasPendingReport());
}

// One payload with two diagnostics becomes two files, and the empty payload before it adds none.
TEST_F(CrashReportingTest, MetricKitDeliveriesBecomeReports) {
    MetricKitCollector collector(&log, &context, disk);
    CrashDiagnostic first{R"({"crash":1})"};
    // The bytes FF and FE occur nowhere in valid UTF-8, so this diagnostic must be reported with a
    // placeholder instead of its content.
    CrashDiagnostic second{"\xFF\xFE not utf-8"};
    collector.didReceiveDiagnosticPayloads({DiagnosticPayload{}, DiagnosticPayload{std::vector{first, second}}});
    const auto files = filesIn(dir / "CrashReports");
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> texts{readFile(files[0]), readFile(files[1])};
    for (const auto& text : texts) {
        EXPECT_NE(text.find("Source:      MetricKit\n"), std::string::npos);
        // These bundles carry neither a crash time nor a session state, so both parts are missing
        // from the text.
        EXPECT_EQ(text.find("Crash Time:"), std::string::npos);
        EXPECT_EQ(text.find("Session State"), std::string::npos);
        EXPECT_NE(text.find("---- Diagnostic Context (input data) ----\n(no diagnostic context captured)\n"),
                  std::string::npos);
    }
    // Both files are named after the sink's fixed clock, so the second one got "-2" and sorts
    // first: texts[1] belongs to the first diagnostic and texts[0] to the second.
    EXPECT_NE(texts[1].find("---- Crash ----\n{\"crash\":1}\n"), std::string::npos);
    EXPECT_NE(texts[0].find("---- Crash ----\n(MetricKit crash payload not decodable as UTF-8)\n"), std::string::npos);

    log.queue()->sync([] {});
    // Counted after draining the queue, and drained again after the call, so a late line from the
    // deliveries above cannot be taken for one caused by the metrics.
    const auto before = syslog.lines().size();
    collector.didReceiveMetricPayloads({MetricPayload{}});
    log.queue()->sync([] {});
    EXPECT_EQ(syslog.lines().size(), before);
    EXPECT_EQ(filesIn(dir / "CrashReports").size(), 2u);
}

}  // namespace
}  // namespace palomir
