/*
 * Checks the snapshot that a diagnostic context writes when data is recorded, and how a later
 * launch or a crash report reads it back. Most tests inject an environment with a fixed path,
 * clock, process id and start time, so written files can be compared with stored text. Parsing,
 * staleness, attachment notes and durations go through static functions fed with hand-written
 * input. Taking over an earlier session's file depends on the order of calls, so those cases run
 * in separate blocks that each prepare the shared path first. The last two tests cover a reader
 * racing the writer and the real process environment.
 */
#include "diagnostics/plm_diagnostic_context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "diagnostics/test_support/diagnostics_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Context = PLMDiagnosticContext;
using testing::ScopedTimeZone;

// Built on UTC days, so a test's time zone changes how the time prints but not the instant: at(14,
// 5, 9, 250) is 2025-03-07 14:05:09.250 Z.
system_clock::time_point at(int hour, int minute, int second, int millis = 0) {
    return system_clock::time_point(sys_days{year{2025} / 3 / 7} + hours{hour} + minutes{minute} + seconds{second} +
                                    milliseconds{millis});
}

// The path is captured by value, so the environment stays usable after the argument is gone. The
// clock stands still at 14:05:09.250 UTC, later than the start times the tests pass in, so a
// recording never seems to precede its own process.
Context::Environment environmentIn(const fs::path& file, std::int64_t pid = 4321,
                                   std::optional<system_clock::time_point> start = std::nullopt) {
    Context::Environment e;
    e.snapshotFileURL = [file] { return std::optional<fs::path>(file); };
    e.clock = [] { return at(14, 5, 9, 250); };
    e.processID = pid;
    e.processStartDate = start;
    return e;
}

// Tests compare against the whole stored text, so a changed separator, digit count or final
// newline is enough to fail them.
std::string golden(const char* name) { return readFile(fs::path(PALOMIR_TESTDATA_DIR) / name); }

TEST(PLMDiagnosticContext, SnapshotFileLayout) {
    // Pins the zone, so that dates in the snapshot do not depend on the machine running the test.
    ScopedTimeZone utc("UTC");
    testing::TempDir dir;
    const fs::path file = dir / "diagnostic-context.txt";
    {
        Context context(environmentIn(file));
        // The value -1.23456 has more than the four decimals a Lab dump prints, so the stored text
        // also fixes how it is shortened.
        context.recordWorkingLab("originalMeasurements (post-parse)",
                                 std::vector<CIELab>{{50, -1.23456, 0}, {100, 0.5, -3}});
        EXPECT_EQ(readFile(file), golden("diagnostic_context_lab.txt"));
        EXPECT_EQ(context.readSnapshotText(), golden("diagnostic_context_lab.txt"));
    }
    {
        Context context(environmentIn(file, 4321, at(14, 0, 0)));
        context.recordMeasurement("chart.txt", std::vector<std::string>{"L a b", "1 2 3"});
        // The second channel is empty, so the dump has to cope with channels of unequal length.
        // The file is compared after both recordings, not after each one.
        context.recordWorkingChannels("inputQuadValues", std::vector<std::vector<double>>{{0, 0.5, 65535}, {}});
        EXPECT_EQ(readFile(file), golden("diagnostic_context_channels.txt"));
        // A measurement without raw lines keeps the name and shows "(none)" for the data.
        context.recordMeasurement("other.txt", std::nullopt);
        const std::string text = readFile(file);
        EXPECT_NE(text.find("Measurement File: other.txt\n"), std::string::npos);
        EXPECT_NE(text.find("---- Raw Measurement Data (full dump) ----\n(none)\n"), std::string::npos);
        // The channels recorded before still stand in the file: a new measurement replaces the
        // measurement part and leaves the working data alone.
        EXPECT_NE(text.find("---- Working Data: inputQuadValues ----\n"), std::string::npos);
    }
}

// Absent and empty data give the same "(none)", so a reader of the dump cannot tell them apart. A
// filled dump counts its rows, numbers them from 0 and ends without a newline.
TEST(PLMDiagnosticContext, DumpsOfEmptyAndAbsentData) {
    EXPECT_EQ(Context::labDump(std::nullopt), "(none)");
    EXPECT_EQ(Context::labDump(std::vector<CIELab>{}), "(none)");
    EXPECT_EQ(Context::channelDump(std::nullopt), "(none)");
    EXPECT_EQ(Context::channelDump(std::vector<std::vector<double>>{}), "(none)");
    EXPECT_EQ(Context::labDump(std::vector<CIELab>{{1, 2, 3}}), "count = 1\nindex\tL\ta\tb\n0\t1.0000\t2.0000\t3.0000");
}

TEST(PLMDiagnosticContext, StampParsing) {
    // On 7 March Berlin is one hour ahead of UTC. The legacy capture time 15:05:09.250, which
    // carries no offset, must therefore parse as 14:05:09.250 UTC, while times with Z or +01:00
    // ignore this zone.
    ScopedTimeZone berlin("Europe/Berlin");
    struct Row {
        const char* name;
        std::string text;
        std::optional<system_clock::time_point> captured;
        std::optional<std::int64_t> pid;
        std::optional<system_clock::time_point> started;
        // Counts the lines before the first empty one, title included. The full header gives 5 and
        // its body is not counted; a blank second line gives 1, and the Captured line after it is
        // not read.
        std::size_t headerLines;
    };
    // The id 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so it must
    // come back as nothing and not wrap. The years 1500 and 2300 do the same for the clock: 64
    // bits of nanoseconds around 1970 reach from about 1677 to 2262.
    const Row rows[] = {
        {"empty second line", "==== Diagnostic Context Snapshot ====\n\nCaptured: 2025-03-07 14:05:09.250 Z\n",
         std::nullopt, std::nullopt, std::nullopt, 1},
        {"full header",
         "H\nCaptured: 2025-03-07 14:05:09.250 Z\nProcess ID: 77\nProcess Started: 2025-03-07 15:00:00.000 +01:00\n"
         "Measurement File: x\n\nbody\n",
         at(14, 5, 9, 250), 77, at(14, 0, 0), 5},
        {"legacy Captured in the current zone", "H\nCaptured: 2025-03-07 15:05:09.250\n", at(14, 5, 9, 250),
         std::nullopt, std::nullopt, 2},
        {"legacy form is not a start", "H\nProcess Started: 2025-03-07 15:05:09.250\n", std::nullopt, std::nullopt,
         std::nullopt, 2},
        {"plus sign", "H\nProcess ID: +123\n", std::nullopt, 123, std::nullopt, 2},
        {"minus sign", "H\nProcess ID: -5\n", std::nullopt, -5, std::nullopt, 2},
        {"trailing space", "H\nProcess ID: 123 \n", std::nullopt, std::nullopt, std::nullopt, 2},
        {"unknown id", "H\nProcess ID: (unknown)\n", std::nullopt, std::nullopt, std::nullopt, 2},
        {"too big", "H\nProcess ID: 9223372036854775808\n", std::nullopt, std::nullopt, std::nullopt, 2},
        {"unknown start", "H\nProcess Started: (unknown)\n", std::nullopt, std::nullopt, std::nullopt, 2},
        {"later line wins", "H\nProcess ID: 1\nProcess ID: 2", std::nullopt, 2, std::nullopt, 3},
        {"legacy year before the clock", "H\nCaptured: 1500-06-01 12:00:00.000\n", std::nullopt, std::nullopt,
         std::nullopt, 2},
        {"legacy year after the clock", "H\nCaptured: 2300-06-01 12:00:00.000\n", std::nullopt, std::nullopt,
         std::nullopt, 2},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since the checks below are the same lines for every
        // row.
        SCOPED_TRACE(row.name);
        const auto stamp = Context::Stamp::parsing(row.text);
        EXPECT_EQ(stamp.captured, row.captured);
        EXPECT_EQ(stamp.processID, row.pid);
        EXPECT_EQ(stamp.processStarted, row.started);
        EXPECT_EQ(stamp.headerLines.size(), row.headerLines);
    }
}

// A different process id makes a snapshot stale. With equal ids the start time decides, because
// the system reuses ids: a capture at 14:00:00 cannot come from a process started at 14:00:01.
// Without values to compare, the snapshot counts as not stale.
TEST(PLMDiagnosticContext, Staleness) {
    Context::Stamp stamp;
    stamp.processID = 100;
    stamp.captured = at(14, 0, 0);
    EXPECT_TRUE(Context::isStale(stamp, std::nullopt, 200));
    EXPECT_FALSE(Context::isStale(stamp, std::nullopt, 100));
    EXPECT_FALSE(Context::isStale(stamp, std::nullopt, std::nullopt));
    EXPECT_TRUE(Context::isStale(stamp, at(14, 0, 1), 100));
    EXPECT_FALSE(Context::isStale(stamp, at(13, 59, 59), 100));
    // Both the start time and the id are given here, but an empty stamp offers nothing to hold
    // against them.
    EXPECT_FALSE(Context::isStale(Context::Stamp{}, at(14, 0, 1), 200));
}

TEST(PLMDiagnosticContext, CrashAttachmentNotes) {
    ScopedTimeZone utc("UTC");
    const std::string snapshot =
        "==== Diagnostic Context Snapshot ====\nCaptured: 2025-03-07 14:00:00.000 Z\nProcess ID: 100\n"
        "Process Started: (unknown)\nMeasurement File: m.txt\n\n---- Raw Measurement Data (full dump) ----\nxyz\n";
    // The part of the snapshot before its first blank line. Stale attachments keep these lines, so
    // a reader can still see where the snapshot came from, and replace the data with a one-line
    // note.
    const std::string header =
        "==== Diagnostic Context Snapshot ====\nCaptured: 2025-03-07 14:00:00.000 Z\nProcess ID: 100\n"
        "Process Started: (unknown)\nMeasurement File: m.txt\n";
    struct Row {
        const char* name;
        std::optional<system_clock::time_point> crash;
        std::optional<system_clock::time_point> started;
        std::optional<std::int64_t> pid;
        std::string expected;
    };
    // The capture time is 14:00:00, so a crash at 14:01:01 gives 61 seconds, shown as 1 minute 1
    // second. A crash half a second before the capture still reads as an age of 0 seconds; at two
    // seconds before, the text speaks of a changed clock instead. Without a crash time no age line
    // is added.
    const Row rows[] = {
        {"fresh", at(14, 1, 1), at(13, 0, 0), 100,
         "Age at crash: 1 minute 1 second (crash at 2025-03-07 14:01:01 Z).\n" + snapshot},
        {"other process", at(14, 1, 1), std::nullopt, 200,
         "STALE: captured in an earlier session (written by process 100, the crashed process was 200). Its data "
         "is left out below.\nAge at crash: 1 minute 1 second (crash at 2025-03-07 14:01:01 Z).\n" +
             header + "(data left out: captured in an earlier session)\n"},
        {"captured before start, same id", std::nullopt, at(14, 30, 0), 100,
         "STALE: captured in an earlier session (written by process 100, the crashed process was 100, started "
         "2025-03-07 14:30:00 Z). Its data is left out below.\n" +
             header + "(data left out: captured in an earlier session)\n"},
        {"age -0.5 s", at(13, 59, 59, 500), std::nullopt, std::nullopt,
         "Age at crash: 0 seconds (crash at 2025-03-07 13:59:59 Z).\n" + snapshot},
        {"age -2 s", at(13, 59, 58), std::nullopt, std::nullopt,
         "Captured 2 seconds after the recorded crash time; the clock may have changed (crash at 2025-03-07 "
         "13:59:58 Z).\n" +
             snapshot},
        {"no crash time", std::nullopt, std::nullopt, std::nullopt, snapshot},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Context::crashAttachment(snapshot, row.crash, row.started, row.pid), row.expected);
    }
    // Captured centuries before the crash: further apart than the clock's own count can hold.
    const std::string ancient = "H\nCaptured: 1700-01-01 00:00:00.000 Z\nProcess ID: 5\n\nbody\n";
    // From 1700 to 2025 is about 325 years, while 64 bits of nanoseconds hold about 292, so a
    // plain subtraction of the two times would overflow. Only the start of the answer is checked;
    // rfind with position 0 matches nowhere else.
    EXPECT_EQ(Context::crashAttachment(ancient, at(14, 0, 0), std::nullopt, 5).rfind("Age at crash: ", 0), 0u);
    // Text without a readable capture time is passed on whole after a warning. It is not called
    // stale, because no process id could be read either.
    EXPECT_EQ(Context::crashAttachment("garbage\n", at(14, 0, 0), std::nullopt, 5),
              "Could not read when this snapshot was captured, so it may be from an earlier session.\ngarbage\n");
}

TEST(PLMDiagnosticContext, Durations) {
    // Two units at most are shown and the rest is cut off, not rounded: 59.9 gives 59 seconds, and
    // 86400 + 3661 gives 1 day 1 hour without its last 61 seconds. Negative input counts as zero.
    const std::pair<double, const char*> rows[] = {
        {0.5, "0 seconds"},         {1, "1 second"},           {59.9, "59 seconds"},     {60, "1 minute 0 seconds"},
        {3600, "1 hour 0 minutes"}, {3661, "1 hour 1 minute"}, {86400, "1 day 0 hours"}, {86400 + 3661, "1 day 1 hour"},
        {-3, "0 seconds"},
    };
    for (const auto& [seconds, text] : rows) EXPECT_EQ(Context::durationText(seconds), text) << seconds;
}

TEST(PLMDiagnosticContext, TakingThePreviousSessionsSnapshot) {
    ScopedTimeZone utc("UTC");
    testing::TempDir dir;
    const fs::path file = dir / "diagnostic-context.txt";
    const auto myStart = at(14, 0, 0, 400);

    {  // another process's file is taken into memory and deleted; a second call does nothing
        writeFileAtomically(file, "H\nCaptured: 2025-03-07 13:00:00.000 Z\nProcess ID: 99\n\nold data\n");
        Context context(environmentIn(file, 4321, myStart));
        EXPECT_EQ(context.previousSessionSnapshotForReport(), readFile(file));  // not taken yet: the file
        context.takePreviousSessionSnapshot();
        EXPECT_FALSE(fs::exists(file));
        const std::string report = context.previousSessionSnapshotForReport();
        EXPECT_EQ(report.rfind("Left by the previous app session and read at this launch.", 0), 0u);
        EXPECT_NE(report.find("\nH\nCaptured: 2025-03-07 13:00:00.000 Z\nProcess ID: 99\n\nold data\n"),
                  std::string::npos);
        // This file also names a foreign process, 98, so it would be taken if taking were not
        // limited to the first call.
        writeFileAtomically(file, "H\nProcess ID: 98\n");
        context.takePreviousSessionSnapshot();
        EXPECT_TRUE(fs::exists(file));
    }
    {  // this very process's own file stays
        fs::remove(file);
        Context writer(environmentIn(file, 4321, myStart));
        writer.recordMeasurement("m.txt", std::nullopt);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));  // it holds input data
        // The start time differs by 500 ms from the one the writer had. The file must still count
        // as this process's own, or a run could delete its own snapshot.
        Context context(environmentIn(file, 4321, at(14, 0, 0, 900)));
        context.takePreviousSessionSnapshot();
        EXPECT_TRUE(fs::exists(file));
        // The file exists but belongs to this run, so it must not be reported as left by an
        // earlier session.
        EXPECT_EQ(context.previousSessionSnapshotForReport(), "(no diagnostic context captured)");
    }
    {  // nothing found at launch: the report says so even after this run writes a snapshot
        fs::remove(file);
        Context context(environmentIn(file, 4321, myStart));
        context.takePreviousSessionSnapshot();
        // Written after the take, so the file now exists. The report must keep the answer found at
        // launch and not fall back to reading the path again.
        context.recordMeasurement("m.txt", std::nullopt);
        EXPECT_EQ(context.previousSessionSnapshotForReport(), "(no diagnostic context captured)");
    }
    {  // not taken and no file
        fs::remove(file);
        Context context(environmentIn(file));
        EXPECT_EQ(context.previousSessionSnapshotForReport(), "(no diagnostic context captured)");
        EXPECT_FALSE(context.readSnapshotText());
    }
}

// Recording replaces the file while another thread keeps reading it. Each read must find a whole
// snapshot, which a write in place would not guarantee.
TEST(PLMDiagnosticContext, ReaderOnlySeesCompleteFiles) {
    testing::TempDir dir;
    const fs::path file = dir / "diagnostic-context.txt";
    Context context(environmentIn(file));
    // The file must exist before the reader starts, because a missing file counts as incomplete.
    context.recordMeasurement("start.txt", std::nullopt);
    std::atomic<bool> done{false};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        while (!done) {
            try {
                const std::string text = readFile(file);
                // Looks at the beginning, a later section and the last byte, so a file cut off at
                // either end is noticed. The title check comes first and is true for an empty
                // text, which keeps back() from being called on one.
                if (text.rfind("==== Diagnostic Context Snapshot ====\n", 0) != 0 ||
                    text.find("---- Working Data: ") == std::string::npos || text.back() != '\n') {
                    ++incomplete;
                }
            } catch (const FileReadError&) {
                ++incomplete;
            }
        }
    });
    // 200 rows of 32 characters plus newline make about 6.6 kB, which gives a partial write
    // something to show.
    std::vector<std::string> lines(200, "0.1 0.2 0.3 some measurement row");
    for (int i = 0; i < 1000; ++i) context.recordMeasurement("file " + std::to_string(i), lines);
    // The reader loops until this is set, so it has to come before join.
    done = true;
    reader.join();
    EXPECT_EQ(incomplete.load(), 0);
}

TEST(PLMDiagnosticContext, ProcessEnvironmentUsesEditionFolder) {
    // Points the home folders at a temporary place before the environment is asked for, so the
    // expected path can be built from it.
    testing::TempHome home;
    const auto env = Context::processEnvironment();
    EXPECT_EQ(env.processID, ::getpid());
    // Must hold before the next check, which dereferences the value.
    ASSERT_TRUE(env.processStartDate);
    EXPECT_LE(*env.processStartDate, system_clock::now());
    EXPECT_EQ(env.snapshotFileURL(), home.dataHome() / "Palomir" / "Pro" / "diagnostic-context.txt");
}

}  // namespace
}  // namespace palomir
