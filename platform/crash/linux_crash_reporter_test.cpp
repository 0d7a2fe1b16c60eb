/*
 * Crashes real child processes and checks what the reporter leaves on disk for the next run. For
 * each crash a child is forked, enables a reporter on a folder and dies in one of the probe
 * functions; the parent then opens its own reporter on the same folder to load, parse and format
 * the report. Apart from the wait status, that folder is the only channel between the two. Other
 * tests need no crash: they count failed deliveries, send a hand-built record through its
 * serialized form, and check start times and tracer detection against children in a known state.
 */
#include "platform/crash/linux_crash_reporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/crash/crash_report_record.h"
#include "platform/crash/process_start.h"
#include "platform/testing/temp_home.h"

// Under AddressSanitizer our handler must be allowed in front of the sanitizer's own.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }

// The probes live outside any namespace with C names so the backtrace names them plainly.
extern "C" {
// Volatile, so the compiler cannot work out the division by zero in advance and the fault has to
// happen at run time.
volatile int palomirProbeZero = 0;
volatile int palomirProbeKeepGoing = 1;
// Address 0x10 lies in the first page, which is normally unmapped, so the write faults with an
// address the report can be checked against.
__attribute__((noinline)) void palomirProbeNullWrite() { *reinterpret_cast<volatile int*>(0x10) = 1; }
__attribute__((noinline)) void palomirProbeAbort() { std::abort(); }
// no_sanitize keeps UndefinedBehaviorSanitizer from reporting the division first, so the processor
// itself raises SIGFPE.
__attribute__((noinline, no_sanitize("undefined"))) int palomirProbeDivide() { return 10 / palomirProbeZero; }
// Each call takes at least 512 bytes of stack. Reading pad after the inner call returns keeps this
// from being a tail call, which could run as a loop and never use up the stack.
__attribute__((noinline)) int palomirProbeRecurse(int depth) {
    volatile char pad[512];
    pad[depth % 512] = static_cast<char>(depth);
    if (palomirProbeKeepGoing) return palomirProbeRecurse(depth + 1) + pad[depth % 512];
    return pad[0];
}
// Separate from palomirProbeThrow, so the exception leaves one frame and meets the noexcept
// boundary in its caller, where std::terminate takes over.
__attribute__((noinline)) void palomirThrowProbeError() { throw std::runtime_error("probe"); }
// Nothing above a noexcept frame may catch, as for an exception escaping main or a thread.
__attribute__((noinline)) void palomirProbeThrow() noexcept { palomirThrowProbeError(); }
}

namespace palomir {
namespace {

namespace fs = std::filesystem;

// Covers AddressSanitizer only; the crash test skips itself under ThreadSanitizer.
bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// Runs `crash` in a forked child with the reporter enabled; answers the wait status.
int crashInChild(const fs::path& folder, const std::string& sessionState, const std::function<void()>& crash) {
    // Output still buffered at the fork would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit codes 90 to 92 mark a child that did not crash as planned: no reporter, enable()
        // threw, or crash() returned. _exit leaves out the exit handlers and static destructors
        // inherited from the parent.
        auto reporter = LinuxCrashReporter::create({folder});
        if (!reporter) ::_exit(90);
        // An exception let out here would unwind into the child's copy of the test runner, which
        // would then carry on with the tests.
        try {
            reporter->enable();
        } catch (...) {
            ::_exit(91);
        }
        // Set twice because the later value must replace the earlier one; the parent expects to
        // find only sessionState.
        reporter->setCustomData("older state");
        reporter->setCustomData(sessionState);
        crash();
        ::_exit(92);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// One way to die and what its report must show. An empty optional means that the detail is not
// checked, not that it must be absent.
struct CrashCase {
    const char* name;
    std::function<void()> crash;
    int signal;
    std::string signalLine;
    std::optional<std::string> faultAddress;
    std::optional<std::string> exception;
    // Compared with the printed backtrace and with addr2line's answer, so it has to be the plain
    // linkage name.
    const char* probe;
    // True where the faulting instruction is in the probe itself; abort and terminate put library
    // frames in front of it.
    bool probeIsFrameZero;
};

// With -f, addr2line prints the function name on the first line and the source position on the
// next, so one fgets is enough. The answer is empty when the pipe cannot be opened or yields
// nothing.
std::string addr2lineFunction(const std::string& binary, std::uint64_t fileAddress) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(fileAddress));
    const std::string command = "addr2line -f -e '" + binary + "' " + hex;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char buffer[512] = {};
    std::string first;
    if (std::fgets(buffer, sizeof buffer, pipe)) first = buffer;
    ::pclose(pipe);
    while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
    return first;
}

// The file-relative address of `address` in the executable, from the saved maps.
std::optional<std::uint64_t> executableOffset(const CrashReport& report, std::uint64_t address) {
    std::istringstream in(report.maps);
    std::string line;
    std::optional<std::uint64_t> base;
    while (std::getline(in, line)) {
        unsigned long long start = 0, end = 0, offset = 0;
        char perms[8];
        int pathAt = 0;
        // sscanf counts neither the skipped device and inode fields nor %n, so a complete line
        // gives 4. %n stores the position where the path begins.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4)
            continue;
        // pathAt is still 0 if the line ended too early for %n to be reached.
        if (pathAt <= 0 || line.substr(pathAt) != report.executablePath) continue;
        // The mapping with file offset 0 shows where the image begins in memory; later ones with
        // that offset are ignored.
        if (offset == 0 && !base) base = start;
    }
    if (!base) return std::nullopt;
    // With the image at 0x555555554000, address 0x555555555234 becomes 0x1234, the form addr2line
    // expects for a position-independent executable.
    return address - *base;
}

TEST(LinuxCrashReporter, CrashingChildrenLeaveOneSymbolicatedReport) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer keeps the fatal signals for itself, so the handler never runs";
#endif
    // abort() sends the signal to its own thread, hence SI_TKILL. The stack overflow case can pass
    // only if the handler runs on an alternate stack, since the thread's own has no room left.
    const CrashCase cases[] = {
        {"null write", [] { palomirProbeNullWrite(); }, SIGSEGV, "Signal:        SIGSEGV (SEGV_MAPERR)",
         "Fault Address: 0x10\n", std::nullopt, "palomirProbeNullWrite", true},
        {"abort", [] { palomirProbeAbort(); }, SIGABRT, "Signal:        SIGABRT (SI_TKILL)", std::nullopt, std::nullopt,
         "palomirProbeAbort", false},
        {"divide by zero", [] { palomirProbeDivide(); }, SIGFPE, "Signal:        SIGFPE (FPE_INTDIV)", std::nullopt,
         std::nullopt, "palomirProbeDivide", true},
        {"stack overflow", [] { palomirProbeRecurse(0); }, SIGSEGV, "Signal:        SIGSEGV", std::nullopt,
         std::nullopt, "palomirProbeRecurse", true},
        {"uncaught exception", [] { palomirProbeThrow(); }, SIGABRT, "Signal:        SIGABRT", std::nullopt,
         "Exception:     uncaught exception: std::runtime_error: probe\n", "palomirProbeThrow", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path folder = dir / "crash";
        const std::string session = std::string("Key window: 'Probe'\nLast action: ") + c.name;
        const int status = crashInChild(folder, session, c.crash);
        // AddressSanitizer may end the child with an exit code instead of the signal. Codes from
        // 90 up still fail, because crashInChild uses them for a child that did not crash.
        if (underSanitizer()) {
            EXPECT_TRUE(WIFSIGNALED(status) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 90));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }

        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
        EXPECT_EQ(files, 1);

        // This reporter is never enabled; it plays the next run, which finds what the dead process
        // left.
        auto reader = LinuxCrashReporter::create({folder});
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->hasPendingReport());
        EXPECT_LT(fs::file_size(reader->pendingFile()), 80u * 1024u);
        const CrashReport report = reader->parseReport(reader->loadPendingReportData());
        EXPECT_EQ(reader->customData(report), session);
        ASSERT_TRUE(reader->systemTimestamp(report));
        const auto info = reader->processInfo(report);
        ASSERT_TRUE(info);
        // The report must describe the process that crashed, not the one reading it.
        EXPECT_NE(info->pid, ::getpid());
        EXPECT_TRUE(info->startTime);

        const auto text = reader->formatAsText(report);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(c.signalLine), std::string::npos) << *text;
        EXPECT_TRUE(!c.faultAddress || text->find(*c.faultAddress) != std::string::npos) << *text;
        EXPECT_TRUE(!c.exception || text->find(*c.exception) != std::string::npos) << *text;
        EXPECT_NE(text->find("\nBacktrace:\n0  "), std::string::npos);
        EXPECT_NE(text->find("\nBinary Images:\n"), std::string::npos);

        // The probe's frame: frame 0 for faults, after the runtime's frames otherwise.
        std::size_t probeFrame = report.frames.size();
        // Each backtrace line stands for one frame, so the line count doubles as an index into
        // report.frames.
        std::istringstream lines(*text);
        std::string line;
        bool inBacktrace = false;
        std::size_t index = 0;
        while (std::getline(lines, line)) {
            if (line == "Backtrace:") {
                inBacktrace = true;
                continue;
            }
            if (!inBacktrace) continue;
            // A blank line ends the backtrace, which keeps the search out of the binary images.
            if (line.empty()) break;
            // The two spaces before the name and the plus sign after it rule out a longer symbol
            // that merely contains the probe's name.
            if (line.find(std::string("  ") + c.probe + " + ") != std::string::npos) {
                probeFrame = index;
                break;
            }
            ++index;
        }
        // probeFrame still equals the frame count when no line matched.
        ASSERT_LT(probeFrame, report.frames.size()) << *text;
        if (c.probeIsFrameZero) {
            EXPECT_EQ(probeFrame, 0u) << *text;
        } else {
            EXPECT_GT(probeFrame, 0u);
        }

        // Frames after the first hold return addresses, which point past the call. After a call
        // that never returns, such as abort(), that may already be the next function, so 0x401250
        // is looked up as 0x40124f. Frame 0 holds the faulting instruction itself and is used as
        // it is.
        const std::uint64_t lookup = report.frames[probeFrame] - (probeFrame == 0 ? 0 : 1);
        const auto offset = executableOffset(report, lookup);
        ASSERT_TRUE(offset);
        // Checks the reporter's symbol against an independent tool, starting from the raw saved
        // address.
        EXPECT_EQ(addr2lineFunction(report.executablePath, *offset), c.probe);

        reader->purgePendingReport();
        EXPECT_FALSE(reader->hasPendingReport());
    }
}

// Both children share one folder, so the second report has to take the place of the first.
TEST(LinuxCrashReporter, NewestOfTwoCrashesIsPending) {
    testing::TempDir dir;
    const fs::path folder = dir / "crash";
    crashInChild(folder, "first", [] { palomirProbeNullWrite(); });
    crashInChild(folder, "second", [] { palomirProbeAbort(); });
    auto reader = LinuxCrashReporter::create({folder});
    ASSERT_TRUE(reader);
    const CrashReport report = reader->parseReport(reader->loadPendingReportData());
    EXPECT_EQ(report.signal, SIGABRT);
    EXPECT_EQ(report.customData, "second");
    EXPECT_FALSE(fs::exists(folder / "pending.tmp"));
    // The mask keeps the permission bits, which must be exactly 0700: no access for group or
    // others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Counting needs no pending report, as nothing has crashed in this folder. The purge starts the
// count again at 1.
TEST(LinuxCrashReporter, FailedDeliveriesAreCountedUntilPurged) {
    testing::TempDir dir;
    auto reporter = LinuxCrashReporter::create({dir / "crash"});
    ASSERT_TRUE(reporter);
    EXPECT_EQ(reporter->noteFailedDelivery(), 1);
    EXPECT_EQ(reporter->noteFailedDelivery(), 2);
    reporter->purgePendingReport();
    EXPECT_EQ(reporter->noteFailedDelivery(), 1);
}

TEST(LinuxCrashReporter, RecordsRoundTripAndBadRecordsAreRefused) {
    CrashReport report;
    report.signal = SIGBUS;
    // On Linux, code 2 with SIGBUS is BUS_ADRERR, the name the formatted text must show further
    // down.
    report.signalCode = 2;
    report.faultAddress = 0xdeadbeef;
    report.crashTime = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    report.pid = 4242;
    report.tid = 4243;
    report.threadName = "worker";
    report.frames = {0x400100, 0x400200};
    report.executablePath = "/usr/bin/palomir-pro";
    report.maps = "00400000-00401000 r-xp 00000000 08:01 12 /usr/bin/palomir-pro\n";
    report.customData = "state";
    report.exceptionText = "uncaught exception: X: y";
    const std::string bytes = serializeCrashReport(report);
    const CrashReport back = parseCrashReport(bytes);
    EXPECT_EQ(back.signal, SIGBUS);
    EXPECT_EQ(back.faultAddress, 0xdeadbeefu);
    EXPECT_EQ(back.crashTime, report.crashTime);
    EXPECT_EQ(back.frames, report.frames);
    EXPECT_EQ(back.threadName, "worker");
    EXPECT_EQ(back.customData, "state");
    // It was never set, and must come back absent rather than as the clock's epoch.
    EXPECT_FALSE(back.processStart);
    EXPECT_EQ(back.maps, report.maps);

    std::string wrongMagic = bytes;
    wrongMagic[0] = 'X';
    std::string wrongVersion = bytes;
    wrongVersion[8] = 9;
    // The last two are one byte short and one byte long: the length must match exactly, so
    // trailing bytes are refused too.
    const std::string bad[] = {
        "", bytes.substr(0, 20), wrongMagic, wrongVersion, bytes.substr(0, bytes.size() - 1), bytes + "x"};
    for (const auto& b : bad) EXPECT_THROW(parseCrashReport(b), CrashReporterError);

    // Times beyond what the clock holds, or nanoseconds beyond a second, read as no time.
    for (const auto& [seconds, nanoseconds] : {std::pair<std::int64_t, std::int64_t>{INT64_MAX, 0},
                                               {-9'000'000'000'000'000'000, 0},
                                               {9'300'000'000, 0},
                                               {1'700'000'000, 1'000'000'000},
                                               {1'700'000'000, -1}}) {
        std::string beyond = bytes;
        crash_record::Header h;
        // memcpy both ways, because the string's bytes need not be aligned for a Header.
        std::memcpy(&h, beyond.data(), sizeof h);
        h.crashSeconds = h.startSeconds = seconds;
        h.crashNanoseconds = h.startNanoseconds = nanoseconds;
        // The record has no start time of its own; without this flag processStart would be absent
        // anyway and its check would prove nothing.
        h.hasStart = 1;
        std::memcpy(beyond.data(), &h, sizeof h);
        // Parsing must succeed here: a bad time costs only the time, not the whole report.
        const CrashReport read = parseCrashReport(beyond);
        EXPECT_FALSE(read.crashTime) << seconds << " " << nanoseconds;
        EXPECT_FALSE(read.processStart) << seconds << " " << nanoseconds;
    }

    // A file that no longer matches the saved map is not trusted for symbols.
    const std::string text = formatCrashReportText(back);
    EXPECT_NE(text.find("Process:       palomir-pro [4242]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Thread:        4243 \"worker\"\n"), std::string::npos);
    EXPECT_NE(text.find("Signal:        SIGBUS (BUS_ADRERR)\n"), std::string::npos);
    EXPECT_NE(text.find("Exception:     uncaught exception: X: y\n"), std::string::npos);
    // The image starts at 0x400000, so frame 0 is at offset 0x100. Frame 1 is a return address and
    // is looked up one byte lower, 0x4001ff, which gives 0x1ff while the line still prints the
    // full address.
    EXPECT_NE(text.find("0  palomir-pro  0x0000000000400100  (binary changed since the crash) palomir-pro + 0x100\n"
                        "1  palomir-pro  0x0000000000400200  (binary changed since the crash) palomir-pro + 0x1ff\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Binary Images:\n0x400000 - 0x401000  /usr/bin/palomir-pro\n"), std::string::npos);
}

TEST(ProcessStart, ChildStartLiesBetweenClockReadings) {
    // The kernel's start time is only as fine as one tick, 10 ms at 100 ticks a second, so both
    // comparisons below allow for one.
    const auto tick = std::chrono::nanoseconds(1'000'000'000LL / ::sysconf(_SC_CLK_TCK));
    // The child blocks on this pipe until the parent writes, so it is still alive while its start
    // time is read.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto before = std::chrono::system_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        char c;
        (void)::read(fds[0], &c, 1);
        ::_exit(0);
    }
    const auto start = processStartTime(child);
    const auto after = std::chrono::system_clock::now();
    (void)::write(fds[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(start);
    EXPECT_GE(*start + tick, before);
    EXPECT_LE(*start, after + tick);
    // This number is above the highest pid Linux hands out, so no such process exists.
    EXPECT_FALSE(processStartTime(0x7ffffff0));
}

TEST(ProcessStart, DebuggerDetection) {
    // Holds only when the test program itself is not run under a debugger or strace.
    EXPECT_FALSE(isDebuggerAttached());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // PTRACE_TRACEME makes the parent the tracer, so detection can be tested without a
        // debugger. Exit code 2 tells a refused request from a wrong answer, which is 0.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
        ::_exit(isDebuggerAttached() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace palomir
