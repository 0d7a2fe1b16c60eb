/*
 * Checks the logger from the line format through the system log and the breadcrumb files to the
 * text taken for crash reports. Writing happens on the logger's own queue, so a test logs, drains
 * the queue, and only then looks at the files or the captured system log. Files prepared
 * beforehand stand for earlier sessions and push the size over the rotation limit. The later tests
 * put the logger under load: a stalled output that must drop and count lines, many threads whose
 * order must hold, and two forked processes rotating the same files.
 */
#include "diagnostics/plm_log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "diagnostics/test_support/diagnostics_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using testing::CapturingSystemLog;
using testing::ScopedTimeZone;

// The 987 microseconds after 123 ms show that the printed time is cut and not rounded: the lines
// read .123, where rounding would give .124.
system_clock::time_point march5at13h07utc() {
    return sys_days{year{2024} / 3 / 5} + hours{13} + minutes{7} + seconds{9} + microseconds{123987};
}

// A missing file reads as empty text, so tests can join the rotated and the current file without
// knowing whether a rotation took place.
std::string fileText(const fs::path& p) { return fs::exists(p) ? readFile(p) : std::string(); }

// Runs an empty job on the serial queue and waits for it. A line handed over earlier has its drain
// queued or running ahead of this job, and a drain goes on until nothing is waiting, so those
// lines are written when this returns. Lines logged by other threads in the meantime are not
// covered.
void drain(PLMLog& log) {
    log.queue()->sync([] {});
}

TEST(PLMLog, LineFormatInZoneAndLocale) {
    ScopedTimeZone berlin("Europe/Berlin");
    const auto t = march5at13h07utc();
    EXPECT_EQ(PLMLog::formatLine(t, PLMLogLevel::info, PLMLogCategory::app, "applicationDidFinishLaunching"),
              "2024-03-05 14:07:09.123 +01:00 | INFO | app | applicationDidFinishLaunching");
    {
        // Nested, so the outer zone is back when the block ends; the locale check below compares
        // lines made in the outer zone.
        ScopedTimeZone utc("UTC");
        EXPECT_EQ(PLMLog::formatLine(t, PLMLogLevel::fault, PLMLogCategory::export_, "x"),
                  "2024-03-05 13:07:09.123 Z | FAULT | export | x");
    }
    const std::string before = PLMLog::formatLine(t, PLMLogLevel::error, PLMLogCategory::measurement, "m");
    // setlocale returns null when the German locale is not installed, and the check is then
    // skipped. German uses a decimal comma and its own month names, neither of which may reach the
    // line.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(PLMLog::formatLine(t, PLMLogLevel::error, PLMLogCategory::measurement, "m"), before);
        // The locale belongs to the whole process, so it is put back for the tests that follow.
        std::setlocale(LC_ALL, "C");
    }
}

TEST(PLMLog, CategoriesRoundTripTheirRawValues) {
    for (auto c : {PLMLogCategory::linearization, PLMLogCategory::measurement, PLMLogCategory::export_,
                   PLMLogCategory::app, PLMLogCategory::ui}) {
        EXPECT_EQ(plmLogCategoryFromRawValue(rawValue(c)), c);
    }
    // The lookup compares exact text: neither another case nor an empty string finds a category.
    EXPECT_FALSE(plmLogCategoryFromRawValue("App"));
    EXPECT_FALSE(plmLogCategoryFromRawValue(""));
    // The declaration order carries meaning: a level below diskMinimumLevel stays out of the file,
    // so reordering the enum would change what reaches the disk.
    EXPECT_LT(PLMLogLevel::debug, PLMLogLevel::info);
    EXPECT_LT(PLMLogLevel::default_, PLMLogLevel::error);
}

TEST(PLMLog, LevelsReachSystemLogAndFileAsTheyShould) {
    testing::TempDir dir;
    // Declared before the logger and so destroyed after it. The logger's destructor still finishes
    // waiting lines, which need the capture to be in place.
    CapturingSystemLog syslog;
    // A fixed clock lets the expected lines be built below with the same time, to the byte.
    const auto clock = [] { return march5at13h07utc(); };
    PLMLog log(dir.path(), clock);
    const struct {
        PLMLogLevel level;
        LogLevel system;
        std::string_view label;
        bool inFile;
    } rows[] = {
        {PLMLogLevel::debug, LogLevel::debug, "DEBUG", false},
        {PLMLogLevel::info, LogLevel::info, "INFO", true},
        {PLMLogLevel::default_, LogLevel::defaultLevel, "NOTICE", true},
        {PLMLogLevel::error, LogLevel::error, "ERROR", true},
        {PLMLogLevel::fault, LogLevel::fault, "FAULT", true},
    };
    for (const auto& row : rows) log.log(row.level, PLMLogCategory::ui, "msg-" + std::string(row.label));
    drain(log);

    const auto captured = syslog.lines();
    // Stops the test on a wrong count, because the loop below indexes captured by row.
    ASSERT_EQ(captured.size(), std::size(rows));
    const std::string file = fileText(dir / "breadcrumbs.log");
    std::string expectedFile;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto line = PLMLog::formatLine(march5at13h07utc(), rows[i].level, PLMLogCategory::ui,
                                             "msg-" + std::string(rows[i].label));
        EXPECT_EQ(captured[i].level, rows[i].system);
        EXPECT_EQ(captured[i].message, line);
        EXPECT_NE(line.find(" | " + std::string(rows[i].label) + " | ui | "), std::string::npos);
        if (rows[i].inFile) expectedFile += line + "\n";
    }
    EXPECT_EQ(file, expectedFile);
    EXPECT_EQ(fs::status(dir / "breadcrumbs.log").permissions(), fs::perms(0600));
    // The debug line is not a session line either: the file is all this run's lines.
    EXPECT_EQ(log.breadcrumbsForCrashReport(true, 32768), "(no breadcrumbs from earlier sessions on disk)");
}

// Line breaks inside a message would split it into several breadcrumb lines, and a single invalid
// byte would make the reader discard the whole file. Both are therefore replaced before writing.
TEST(PLMLog, MessagesBecomeOneValidLine) {
    testing::TempDir dir;
    CapturingSystemLog syslog;
    PLMLog log(dir.path());
    log.log(PLMLogLevel::info, PLMLogCategory::app, "a\nb\rc");
    // The byte E9 opens a three-byte UTF-8 sequence that never follows, so it becomes the
    // replacement character U+FFFD, bytes EF BF BD.
    log.log(PLMLogLevel::info, PLMLogCategory::app, "caf\xE9");
    drain(log);
    const std::string file = fileText(dir / "breadcrumbs.log");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
    EXPECT_NE(file.find("| app | a b c\n"), std::string::npos);
    EXPECT_NE(file.find("| app | caf\xEF\xBF\xBD\n"), std::string::npos);
    EXPECT_EQ(log.breadcrumbsForCrashReport(false, 32768), file);
}

TEST(PLMLog, RotationAtThreshold) {
    testing::TempDir dir;
    CapturingSystemLog syslog;
    const fs::path current = dir / "breadcrumbs.log";
    const fs::path rotated = dir / "breadcrumbs.1.log";
    // One byte under the limit. The size is checked before the append, so the first line still
    // goes into this file and takes it past the limit; only the second line finds it too large and
    // rotates.
    writeFileAtomically(current, std::string(PLMLog::maxFileBytes - 1, 'x'));
    writeFileAtomically(rotated, "older\n");
    PLMLog log(dir.path());

    log.log(PLMLogLevel::info, PLMLogCategory::app, "first");
    // Drained between the two lines so that the state just before the rotation can be looked at.
    drain(log);
    EXPECT_GT(fs::file_size(current), PLMLog::maxFileBytes);
    EXPECT_EQ(fileText(rotated), "older\n");

    log.log(PLMLogLevel::info, PLMLogCategory::app, "second");
    drain(log);
    const std::string now = fileText(current);
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1);
    EXPECT_NE(now.find("| second\n"), std::string::npos);
    // The large file now holds the rotated name, and its former "older" content is gone: only one
    // earlier generation is kept.
    EXPECT_GT(fs::file_size(rotated), PLMLog::maxFileBytes);
    // Counts the folder's entries, so a leftover under a third name would show.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);
}

TEST(PLMLog, FailedRotationKeepsTheFileGrowing) {
    testing::TempDir dir;
    CapturingSystemLog syslog;
    const fs::path current = dir / "breadcrumbs.log";
    // Exactly at the limit, which is enough to rotate, so both lines below try it.
    writeFileAtomically(current, std::string(PLMLog::maxFileBytes, 'x'));
    // A directory with content can neither be removed nor be replaced by renaming a file over it.
    // Both errors are ignored, and the append goes on into the current file.
    fs::create_directories(dir / "breadcrumbs.1.log" / "inside");  // a non-empty directory in the way
    PLMLog log(dir.path());
    log.log(PLMLogLevel::info, PLMLogCategory::app, "one");
    log.log(PLMLogLevel::info, PLMLogCategory::app, "two");
    drain(log);
    const std::string grown = fileText(current);
    EXPECT_EQ(grown.substr(0, PLMLog::maxFileBytes), std::string(PLMLog::maxFileBytes, 'x'));
    EXPECT_NE(grown.find("| one\n"), std::string::npos);
    EXPECT_NE(grown.find("| two\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "breadcrumbs.1.log" / "inside"));
}

// This run's lines are recognised by comparing the end of the text on disk with the lines
// remembered in memory. The cases cover where that works, where the memory is given up, and where
// something else ends the file. No drain is needed before asking, since the answer is made on the
// logger's queue after the lines handed over.
TEST(PLMLog, CrashReportBreadcrumbs) {
    CapturingSystemLog syslog;
    const std::string a = "2024-01-01 10:00:00.000 Z | INFO | app | A\n";
    const std::string b = "2024-01-01 10:00:01.000 Z | INFO | app | B\n";

    {  // earlier lines on disk, this run's two lines after them
        testing::TempDir dir;
        writeFileAtomically(dir / "breadcrumbs.log", a + b);
        PLMLog log(dir.path());
        log.log(PLMLogLevel::info, PLMLogCategory::app, "C");
        log.log(PLMLogLevel::info, PLMLogCategory::app, "D");
        // The text ends with exactly the remembered lines C and D, so cutting them off leaves the
        // two earlier lines.
        EXPECT_EQ(log.breadcrumbsForCrashReport(true, 32768), a + b);
        EXPECT_NE(log.breadcrumbsForCrashReport(false, 32768), a + b);
    }
    {  // the rotated file comes first
        testing::TempDir dir;
        writeFileAtomically(dir / "breadcrumbs.1.log", a);
        writeFileAtomically(dir / "breadcrumbs.log", b);
        PLMLog log(dir.path());
        // This run has logged nothing, so there is nothing to cut and both files come back, the
        // older one first.
        EXPECT_EQ(log.breadcrumbsForCrashReport(true, 32768), a + b);
    }
    {  // nothing earlier on disk
        testing::TempDir dir;
        PLMLog log(dir.path());
        EXPECT_EQ(log.breadcrumbsForCrashReport(false, 32768), "(no breadcrumbs on disk)");
        log.log(PLMLogLevel::info, PLMLogCategory::app, "C");
        EXPECT_EQ(log.breadcrumbsForCrashReport(true, 32768), "(no breadcrumbs from earlier sessions on disk)");
    }
    {  // a 65th line ends the bookkeeping: the whole text comes back
        testing::TempDir dir;
        writeFileAtomically(dir / "breadcrumbs.log", a);
        PLMLog log(dir.path());
        for (int i = 0; i < 64; ++i) log.log(PLMLogLevel::info, PLMLogCategory::app, "line " + std::to_string(i));
        // 64 lines are exactly the capacity, so they are still remembered and can be cut off.
        EXPECT_EQ(log.breadcrumbsForCrashReport(true, 1 << 20), a);
        // One line too many clears the memory for good. This run's lines can then no longer be
        // told apart, and the report keeps too much rather than lose earlier history.
        log.log(PLMLogLevel::info, PLMLogCategory::app, "line 64");
        const std::string whole = log.breadcrumbsForCrashReport(true, 1 << 20);
        EXPECT_EQ(whole, fileText(dir / "breadcrumbs.log"));
        EXPECT_NE(whole.find("| line 64\n"), std::string::npos);
    }
    {  // another process appended after this run's lines
        testing::TempDir dir;
        writeFileAtomically(dir / "breadcrumbs.log", a);
        PLMLog log(dir.path());
        log.log(PLMLogLevel::info, PLMLogCategory::app, "C");
        drain(log);
        // Appended behind the logger's back, so the file no longer ends with this run's line. The
        // comparison fails and the whole text is returned, line C included.
        std::ofstream(dir / "breadcrumbs.log", std::ios::app) << b;
        EXPECT_EQ(log.breadcrumbsForCrashReport(true, 32768), fileText(dir / "breadcrumbs.log"));
    }
    {  // no Logs folder at all
        // Without a folder the append reports failure, which also ends the remembering of lines.
        // Both kinds of report then find empty text and give their own placeholder.
        PLMLog log(std::nullopt);
        log.log(PLMLogLevel::info, PLMLogCategory::app, "C");
        EXPECT_EQ(log.breadcrumbsForCrashReport(false, 32768), "(no breadcrumbs on disk)");
        EXPECT_EQ(log.breadcrumbsForCrashReport(true, 32768), "(no breadcrumbs from earlier sessions on disk)");
    }
    {  // invalid UTF-8 on disk contributes nothing
        testing::TempDir dir;
        // One invalid byte drops this file's whole text, not just its line, while the current file
        // is judged separately and still returned.
        writeFileAtomically(dir / "breadcrumbs.1.log", "bad \xFF\n");
        writeFileAtomically(dir / "breadcrumbs.log", b);
        PLMLog log(dir.path());
        EXPECT_EQ(log.breadcrumbsForCrashReport(false, 32768), b);
    }
}

TEST(PLMLog, CrashReportTailIsCutOnACharacterBoundary) {
    CapturingSystemLog syslog;
    struct Row {
        std::string text;
        std::string expected;
    };
    const std::string ascii = std::string(40000 - 1, 'a') + "\n";
    // "é" (2 bytes) straddles the cut: the answer starts after it.
    std::string straddle = std::string(40000 - 32768 - 1, 'a') + "\xC3\xA9" + std::string(32767 - 1, 'b') + "\n";
    // Both texts are 40000 bytes, so the cut falls at 40000 - 32768 = 7232. In the second, 7231
    // letters put the first byte of the two-byte character at index 7231 and its second at 7232.
    // The cut would start inside it, so the start moves to 7233 and 32767 bytes remain.
    const Row rows[] = {
        {ascii, ascii.substr(40000 - 32768)},
        {straddle, straddle.substr(straddle.size() - 32767)},
    };
    for (const auto& row : rows) {
        testing::TempDir dir;
        writeFileAtomically(dir / "breadcrumbs.log", row.text);
        PLMLog log(dir.path());
        const std::string answer = log.breadcrumbsForCrashReport(false, 32768);
        EXPECT_EQ(answer, row.expected);
        EXPECT_LE(answer.size(), 32768u);
    }
}

TEST(PLMLog, AStalledOutputBoundsTheWaitingLinesAndCountsTheDropped) {
    CapturingSystemLog syslog;
    // Stalled before the first line, so nothing leaves the waiting memory during the loop. A batch
    // already taken by the drain keeps counting until it has been written.
    syslog.stall();
    PLMLog log(std::nullopt);
    const std::string text(1000, 'x');
    // Twice as many lines as the bound holds; every call returns although nothing is written.
    const int total = static_cast<int>(2 * PLMLog::maxPendingBytes / text.size());
    // 2 * 16777216 / 1000 gives 33554 lines. The number in front shows which ones were kept. Once
    // the bound refuses a line, the later ones are refused too, since none is shorter and no
    // memory is freed.
    for (int i = 0; i < total; ++i) log.log(PLMLogLevel::info, PLMLogCategory::app, std::to_string(i) + " " + text);
    syslog.resume();
    drain(log);

    // The lines kept are the first ones, in order, within the bound; one line counts the rest.
    const auto messages = syslog.messages();
    // At least one kept line and the closing count must be there before the subtraction below
    // makes sense.
    ASSERT_GE(messages.size(), 2u);
    const std::size_t kept = messages.size() - 1;
    // The bound also counts each line's prefix and bookkeeping, so the message text alone has to
    // stay under it.
    EXPECT_LT(kept * text.size(), PLMLog::maxPendingBytes);
    // A loose lower limit: even with 256 bytes of extras per line, the kept lines must fill more
    // than half the bound. A logger that dropped lines far too early would fail here.
    EXPECT_GT(kept * (text.size() + 256), PLMLog::maxPendingBytes / 2);
    for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(messages[i], std::to_string(i) + " " + text);
    // Each line was either kept or counted, so the two numbers must add up to the total.
    EXPECT_EQ(messages.back(), std::to_string(total - static_cast<int>(kept)) +
                                   " log lines were dropped while the log could not be written");
    EXPECT_EQ(syslog.lines().back().level, LogLevel::error);

    // Once the output answers, lines flow again and nothing more is counted as dropped.
    log.log(PLMLogLevel::info, PLMLogCategory::app, "after");
    drain(log);
    // Exactly one more message: the count was reset when it was reported, so no second loss line
    // may follow.
    EXPECT_EQ(syslog.messages().size(), messages.size() + 1);
    EXPECT_EQ(syslog.messages().back(), "after");
}

TEST(PLMLog, ManyThreadsKeepEachThreadsOrder) {
    testing::TempDir dir;
    CapturingSystemLog syslog;
    PLMLog log(dir.path());
    constexpr int threads = 8;
    constexpr int perThread = 10000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, because the loop changes it while the workers
        // run.
        workers.emplace_back([&log, t] {
            for (int i = 0; i < perThread; ++i) {
                log.log(PLMLogLevel::info, PLMLogCategory::app, "t" + std::to_string(t) + " #" + std::to_string(i));
            }
        });
    }
    // Workers are joined first; draining earlier would miss lines they had yet to hand over.
    for (auto& w : workers) w.join();
    drain(log);
    std::string all = fileText(dir / "breadcrumbs.1.log") + fileText(dir / "breadcrumbs.log");
    // Rotation may have dropped older lines; each thread's surviving lines must be in order.
    std::vector<int> next(threads, -1);
    std::size_t pos = 0;
    int seen = 0;
    while (pos < all.size()) {
        const auto end = all.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        // Finds the start of the message after the last separator. Skipping its three characters
        // leaves the thread number, where stoi stops at the space.
        const auto bar = line.rfind("| t");
        ASSERT_NE(bar, std::string::npos) << line;
        const int t = std::stoi(line.substr(bar + 3));
        const int i = std::stoi(line.substr(line.find('#') + 1));
        // Gaps are allowed here because of rotation, but a repeated or earlier number is not.
        EXPECT_GT(i, next[t]) << line;
        next[t] = i;
        ++seen;
    }
    EXPECT_GT(seen, 0);
    // The files hold the newest lines: a thread with any line there has its last one there.
    for (int t = 0; t < threads; ++t) EXPECT_TRUE(next[t] == -1 || next[t] == perThread - 1) << t;
    // The system log receives every line, each thread's in call order.
    const auto captured = syslog.lines();
    // None may be dropped for lack of memory: 80000 lines at roughly 130 bytes each come to about
    // 10 MB, under the 16 MiB bound even if the queue wrote nothing meanwhile.
    ASSERT_EQ(captured.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> expected(threads, 0);
    for (const auto& c : captured) {
        const auto bar = c.message.rfind("| t");
        ASSERT_NE(bar, std::string::npos);
        const int t = std::stoi(c.message.substr(bar + 3));
        // Stricter than the file check: each thread's numbers must run from 0 without a gap.
        EXPECT_EQ(c.message.substr(c.message.find('#') + 1), std::to_string(expected[t]));
        ++expected[t];
    }
}

// Two instances of the application share the Logs folder. Each writer numbers its lines; in
// the files left at the end, each writer's kept lines run without a gap to its last one, and
// the rotated file is a whole one: a second rotation racing the first would have moved a
// nearly empty file over it, or dropped lines between two rotations.
TEST(PLMLog, TwoProcessesRotatingTheSameFilesLoseNoLines) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writers start threads after fork, which ThreadSanitizer does not support";
#endif
    testing::TempDir dir;
    CapturingSystemLog syslog;
    constexpr int writers = 2;
    constexpr int perWriter = 3000;
    // Makes each line about 350 bytes, so the 6000 lines come to about 2 MB and pass the 256 KiB
    // limit several times.
    const std::string padding(300, 'p');
    int startSignal[2];
    ASSERT_EQ(::pipe(startSignal), 0);
    // Empties the stdio buffers before forking, so a child holds no copy of unwritten output that
    // could appear twice.
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Both start together, once the pipe closes, so their lines interleave.
            ::close(startSignal[1]);
            char ignored;
            // Nothing is ever sent: read blocks until the last write end is closed and then
            // returns 0. That is why a child first closes its own copy, or it would wait for
            // itself.
            while (::read(startSignal[0], &ignored, 1) > 0) {
            }
            {
                // Created after the fork, since threads of the parent do not exist in a child. The
                // block matters as well: _exit runs no destructors, so the logger has to end
                // before it for the waiting lines to reach the disk.
                PLMLog log(dir.path());
                for (int i = 0; i < perWriter; ++i) {
                    log.log(PLMLogLevel::info, PLMLogCategory::app,
                            "w" + std::to_string(w) + " #" + std::to_string(i) + " " + padding);
                    // Paced as an application logs, so the two writers take turns with the files.
                    std::this_thread::sleep_for(microseconds(20));
                }
            }  // written to the end
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    ::close(startSignal[0]);
    ::close(startSignal[1]);
    // Both writers must have ended before the files are read. A child that crashed or failed stops
    // the test here.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    const std::string rotated = fileText(dir / "breadcrumbs.1.log");
    const std::string current = fileText(dir / "breadcrumbs.log");
    // A file is rotated only once it has reached the limit, so a smaller one would mean that a
    // process had moved a fresh file.
    EXPECT_GE(rotated.size(), PLMLog::maxFileBytes);
    // The last append began below the limit and added one line of about 350 bytes, well within the
    // 1024 allowed.
    EXPECT_LT(current.size(), PLMLog::maxFileBytes + 1024);
    const std::string all = rotated + current;
    std::vector<int> first(writers, -1), last(writers, -1), count(writers, 0);
    for (std::size_t pos = 0; pos < all.size();) {
        const auto end = all.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        const auto mark = line.rfind("| w");
        ASSERT_NE(mark, std::string::npos) << line;
        const int w = std::stoi(line.substr(mark + 3));
        const int i = std::stoi(line.substr(line.find('#', mark) + 1));
        // The first surviving number may be anything, because earlier lines were rotated away.
        // From there each must follow its predecessor: after 2400 only 2401 passes.
        if (first[w] < 0) first[w] = i;
        EXPECT_EQ(i, last[w] < 0 ? first[w] : last[w] + 1) << "writer " << w << " skipped to line " << i;
        last[w] = i;
        ++count[w];
    }
    // A writer that finished well before the other may have had all its lines rotated away.
    EXPECT_GT(count[0] + count[1], 0);
    for (int w = 0; w < writers; ++w) {
        if (count[w] == 0) continue;
        EXPECT_EQ(last[w], perWriter - 1) << w;
        // With the last number fixed, the count must equal the span from the first one: 2400 to
        // 2999 makes 600 lines.
        EXPECT_EQ(count[w], last[w] - first[w] + 1) << w;
    }
}

}  // namespace
}  // namespace palomir
