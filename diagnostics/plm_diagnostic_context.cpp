/*
 * Holds the last measurement and working data as text and mirrors them to one snapshot file, with
 * state and file access serialised on one queue. Record calls build their text on the caller's
 * thread, then store it and rewrite the whole file in a single queue block.
 * takePreviousSessionSnapshot moves an earlier process's file into memory; it has to run before
 * the first record call, which would overwrite that file. Stamp::parsing reads back the header
 * that writeSnapshotOnQueue writes, so the two must change together. The static text builders
 * depend on their arguments alone.
 */
#include "diagnostics/plm_diagnostic_context.h"

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>

#include "diagnostics/application_support_folders.h"
#include "diagnostics/diagnostic_text.h"
#include "platform/crash/process_start.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace fs = std::filesystem;
using TimePoint = PLMDiagnosticContext::TimePoint;

// Touched only inside blocks on queue_, so it needs no lock. An unset dump is written as "(none)",
// while an empty string stays an empty section.
struct PLMDiagnosticContext::State {
    std::optional<std::string> measurementFileName;
    std::optional<std::string> rawMeasurementDump;
    std::optional<std::string> workingDataLabel;
    std::optional<std::string> workingDataDump;
    std::optional<std::string> previousSessionText;
    // Once this is true, an unset previousSessionText means that no earlier snapshot was found,
    // and the file is not consulted again for reports.
    bool didTakePreviousSession = false;
};

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "yyyy-MM-dd HH:mm:ss.SSS" in the current zone, the form older snapshots were written in.
std::optional<TimePoint> parseLegacyLocal(std::string_view text) {
    // Each 'd' stands for one digit and any other character must match exactly. After this check
    // the fixed offsets below are in range and number() meets digits only.
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = number(11, 2);
    tm.tm_min = number(14, 2);
    tm.tm_sec = number(17, 2);
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    // mktime normalises tm in place, so the fields are copied first to compare afterwards. 30
    // February passes the range check, comes back as a day in March and is rejected because the
    // month differs.
    const int month = tm.tm_mon, day = tm.tm_mday, hour = tm.tm_hour, minute = tm.tm_min;
    if (month > 11 || day < 1 || day > 31 || hour > 23 || minute > 59 || tm.tm_sec > 60) return std::nullopt;
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month) return std::nullopt;
    // The clock holds about 292 years either side of 1970; a year beyond is no time it can name.
    constexpr std::time_t limit =
        std::chrono::duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count() - 1;
    // The limit lies one second inside the clock's range, which leaves room for the up to 999
    // milliseconds added below.
    if (seconds < -limit || seconds > limit) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(number(20, 3));
}

// An optional sign, then digits only, within int64.
std::optional<std::int64_t> parseProcessID(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    unsigned long long magnitude = 0;
    // The negative range reaches one further than the positive one, so the limit depends on the
    // sign.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so magnitude itself never overflows. With the positive limit
        // and 922337203685477580 read so far, a next digit 7 gives a bound of 922337203685477580
        // and passes; a digit 8 lowers the bound to 922337203685477579 and the text is refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The lowest int64 has no positive counterpart to negate, so it is returned directly.
    if (negative) return magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// In floating point: the difference of two far-apart times overflows the clock's own count.
double secondsBetween(TimePoint from, TimePoint to) {
    using Seconds = std::chrono::duration<double>;
    return Seconds(to.time_since_epoch()).count() - Seconds(from.time_since_epoch()).count();
}

}  // namespace

// Collects the header fields of a snapshot. Lines may come in any order, a repeated key takes the
// later value, and a line with an unknown key is kept in headerLines only. Nothing here fails: a
// missing field stays unset and callers must allow for that.
PLMDiagnosticContext::Stamp PLMDiagnosticContext::Stamp::parsing(std::string_view text) {
    Stamp stamp;
    for (std::string_view piece :
         splitLines(text, {.carriageReturns = CarriageReturns::keep, .keepEmptyLastLine = true})) {
        // The first empty line ends the header. Without this stop, a dumped measurement line that
        // begins with "Process ID: " would replace the real one.
        if (piece.empty()) break;
        stamp.headerLines.emplace_back(piece);
        if (startsWith(piece, "Captured: ")) {
            // The offsets 10, 12 and 17 are the lengths of the three prefixes, including the space
            // after the colon.
            const auto rest = piece.substr(10);
            stamp.captured = parseDate(rest, DatePattern::logLine);
            if (!stamp.captured) stamp.captured = parseLegacyLocal(rest);
        } else if (startsWith(piece, "Process ID: ")) {
            stamp.processID = parseProcessID(piece.substr(12));
        } else if (startsWith(piece, "Process Started: ")) {
            stamp.processStarted = parseDate(piece.substr(17), DatePattern::logLine);
        }
    }
    return stamp;
}

PLMDiagnosticContext::Environment PLMDiagnosticContext::processEnvironment() {
    Environment environment;
    // The folder is looked up anew on each call, not once at construction.
    environment.snapshotFileURL = []() -> std::optional<fs::path> {
        const auto folder = applicationSupportFolder({editionName()});
        if (!folder) return std::nullopt;
        return *folder / "diagnostic-context.txt";
    };
    environment.clock = Clock::system();
    environment.processID = ::getpid();
    environment.processStartDate = processStartDate();
    return environment;
}

PLMDiagnosticContext& PLMDiagnosticContext::shared() {
    static PLMDiagnosticContext* instance = new PLMDiagnosticContext(processEnvironment());
    return *instance;
}

PLMDiagnosticContext::PLMDiagnosticContext(Environment environment)
    : environment_(std::move(environment)),
      state_(std::make_unique<State>()),
      queue_(SerialQueue::make(std::string(queueLabel))) {}

PLMDiagnosticContext::~PLMDiagnosticContext() {
    // The queue is handed out by queue(), so blocks may still be waiting on it. An empty
    // synchronous block returns after those queued earlier have run, while state_ still exists.
    queue_->sync([] {});
}

std::optional<TimePoint> PLMDiagnosticContext::processStartDate() {
    // A failed lookup is remembered too and is not tried again.
    static const std::optional<TimePoint> start = processStartTime(::getpid());
    return start;
}

// An unset provider, one that returns nothing and one that throws all look the same to callers:
// there is no file, and records stay in memory only.
std::optional<fs::path> PLMDiagnosticContext::snapshotFileURL() const {
    if (!environment_.snapshotFileURL) return std::nullopt;
    try {
        return environment_.snapshotFileURL();
    } catch (...) {
        return std::nullopt;
    }
}

// Replaces both measurement fields and leaves the working data as it was. Passing no value clears
// the earlier one, and a list without lines gives an empty dump instead of "(none)".
void PLMDiagnosticContext::recordMeasurement(std::optional<std::string> fileName,
                                             std::optional<std::vector<std::string>> rawLines) {
    std::optional<std::string> dump;
    if (rawLines) {
        std::string joined;
        for (std::size_t i = 0; i < rawLines->size(); ++i) {
            if (i) joined += '\n';
            joined += (*rawLines)[i];
        }
        // The lines are joined and repaired before entering the queue, so the block holds it only
        // for the moves and the file write.
        dump = repairedUtf8(joined);
    }
    if (fileName) fileName = repairedUtf8(*fileName);
    // Storing and writing share one block, so no other record can slip in between and the file
    // matches the state just stored.
    queue_->sync([&] {
        state_->measurementFileName = std::move(fileName);
        state_->rawMeasurementDump = std::move(dump);
        writeSnapshotOnQueue();
    });
}

// Shares its label and dump with recordWorkingChannels: whichever of the two ran last is the one
// in the snapshot.
void PLMDiagnosticContext::recordWorkingLab(std::string label, const std::optional<std::vector<CIELab>>& values) {
    std::string dump = labDump(values);
    label = repairedUtf8(label);
    queue_->sync([&] {
        state_->workingDataLabel = std::move(label);
        state_->workingDataDump = std::move(dump);
        writeSnapshotOnQueue();
    });
}

void PLMDiagnosticContext::recordWorkingChannels(std::string label,
                                                 const std::optional<std::vector<std::vector<double>>>& channels) {
    std::string dump = channelDump(channels);
    label = repairedUtf8(label);
    queue_->sync([&] {
        state_->workingDataLabel = std::move(label);
        state_->workingDataDump = std::move(dump);
        writeSnapshotOnQueue();
    });
}

// Must run on the queue, since it reads state_ without a lock. It rewrites the file in full from
// memory, so a record that changes one half still carries the other half along.
void PLMDiagnosticContext::writeSnapshotOnQueue() {
    const auto file = snapshotFileURL();
    if (!file) return;
    const State& s = *state_;
    std::string text;
    text.reserve(256 + (s.rawMeasurementDump ? s.rawMeasurementDump->size() : 0) +
                 (s.workingDataDump ? s.workingDataDump->size() : 0));
    text += "==== Diagnostic Context Snapshot ====\n";
    text += "Captured: " + formatDate(environment_.clock.now(), DatePattern::logLine) + "\n";
    text += "Process ID: " + std::to_string(environment_.processID) + "\n";
    text += "Process Started: " +
            (environment_.processStartDate ? formatDate(*environment_.processStartDate, DatePattern::logLine)
                                           : std::string("(unknown)")) +
            "\n";
    text += "Measurement File: " + s.measurementFileName.value_or("(none)") + "\n";
    // This empty line marks the end of the header for Stamp::parsing; no empty line may be added
    // above it.
    text += "\n";
    text += "---- Raw Measurement Data (full dump) ----\n";
    text += s.rawMeasurementDump.value_or("(none)");
    text += "\n\n";
    text += "---- Working Data: " + s.workingDataLabel.value_or("(none)") + " ----\n";
    text += s.workingDataDump.value_or("(none)");
    text += "\n";
    try {
        writeFileAtomically(*file, text, NewFileAccess::ownerOnly);
    } catch (...) {
        // A snapshot that cannot be written is skipped; memory keeps the new values.
    }
}

// Must run on the queue, so that a read cannot overlap a write from this object. A file that is
// absent, unreadable, empty or not valid UTF-8 gives no value, and callers cannot tell these cases
// apart.
std::optional<std::string> PLMDiagnosticContext::readSnapshotTextOnQueue() const {
    const auto file = snapshotFileURL();
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty() || !isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> PLMDiagnosticContext::readSnapshotText() {
    return queue_->sync([&] { return readSnapshotTextOnQueue(); });
}

void PLMDiagnosticContext::takePreviousSessionSnapshot() {
    queue_->sync([&] {
        if (state_->didTakePreviousSession) return;
        // Set before the read, so a launch with no usable file also counts as done and later calls
        // do nothing.
        state_->didTakePreviousSession = true;
        const auto text = readSnapshotTextOnQueue();
        if (!text) return;
        const Stamp stamp = Stamp::parsing(*text);
        // Process IDs are reused, so an equal ID alone proves nothing and the start times must
        // agree too. They may differ by less than a second, as one of them has been through text.
        // With equal IDs, starts 0.4 seconds apart mean this process, and an hour apart an earlier
        // one. If either start time is unknown, the file counts as earlier.
        if (stamp.processID && *stamp.processID == environment_.processID && stamp.processStarted &&
            environment_.processStartDate &&
            std::abs(secondsBetween(*stamp.processStarted, *environment_.processStartDate)) < 1.0) {
            return;  // written by this very process
        }
        state_->previousSessionText = *text;
        // Memory is emptied together with the file, so the next snapshot holds only what is
        // recorded from here on.
        state_->measurementFileName.reset();
        state_->rawMeasurementDump.reset();
        state_->workingDataLabel.reset();
        state_->workingDataDump.reset();
        if (const auto file = snapshotFileURL()) {
            std::error_code ignored;
            // A failed removal is ignored: the text is already in memory, and the next successful
            // write replaces the file.
            fs::remove(*file, ignored);
        }
    });
}

// The answer depends on whether the earlier snapshot was taken. Afterwards it comes from memory
// with an explanatory line in front. Before that the file is returned as it stands, and once this
// process has recorded something, that file describes this process.
std::string PLMDiagnosticContext::previousSessionSnapshotForReport() {
    return queue_->sync([&]() -> std::string {
        if (state_->didTakePreviousSession) {
            if (!state_->previousSessionText) return std::string(noContextText);
            return "Left by the previous app session and read at this launch. A MetricKit report can come from an "
                   "older session: compare its process ID with the Process ID below.\n" +
                   *state_->previousSessionText;
        }
        return readSnapshotTextOnQueue().value_or(std::string(noContextText));
    });
}

// Either sign is enough, and a missing value is no evidence, so a snapshot without a usable header
// is not stale. The time check catches a reused process ID: both IDs are 500, but the snapshot was
// captured at 10:00 and the crashed process started at 10:05.
bool PLMDiagnosticContext::isStale(const Stamp& stamp, std::optional<TimePoint> crashedProcessStarted,
                                   std::optional<std::int64_t> crashedProcessID) {
    if (stamp.processID && crashedProcessID && *stamp.processID != *crashedProcessID) return true;
    if (stamp.captured && crashedProcessStarted && *stamp.captured < *crashedProcessStarted) return true;
    return false;
}

// Puts notes on staleness and age in front of the snapshot. When there is nothing to note, the
// snapshot comes back unchanged.
std::string PLMDiagnosticContext::crashAttachment(std::string_view snapshot, std::optional<TimePoint> crashTime,
                                                  std::optional<TimePoint> crashedProcessStarted,
                                                  std::optional<std::int64_t> crashedProcessID) {
    const Stamp stamp = Stamp::parsing(snapshot);
    const bool stale = isStale(stamp, crashedProcessStarted, crashedProcessID);
    std::vector<std::string> notes;
    if (stale) {
        std::vector<std::string> reasons;
        if (stamp.processID) reasons.push_back("written by process " + std::to_string(*stamp.processID));
        if (crashedProcessID) reasons.push_back("the crashed process was " + std::to_string(*crashedProcessID));
        if (crashedProcessStarted) {
            reasons.push_back("started " + formatDate(*crashedProcessStarted, DatePattern::secondsZone));
        }
        std::string line = "STALE: captured in an earlier session";
        if (!reasons.empty()) {
            line += " (";
            for (std::size_t i = 0; i < reasons.size(); ++i) line += (i ? ", " : "") + reasons[i];
            line += ")";
        }
        line += ". Its data is left out below.";
        notes.push_back(line);
    }
    if (!stamp.captured) {
        notes.push_back("Could not read when this snapshot was captured, so it may be from an earlier session.");
    } else if (crashTime) {
        // Negative when the snapshot is later than the crash time. Up to one second of that is
        // tolerated: an age of -0.4 reads as "0 seconds", while -5 is reported as captured 5
        // seconds after the crash.
        const double age = secondsBetween(*stamp.captured, *crashTime);
        const std::string crashPart = " (crash at " + formatDate(*crashTime, DatePattern::secondsZone) + ")";
        if (age < -1) {
            notes.push_back("Captured " + durationText(-age) +
                            " after the recorded crash time; the clock may have changed" + crashPart + ".");
        } else {
            notes.push_back("Age at crash: " + durationText(age) + crashPart + ".");
        }
    }
    std::string out;
    for (std::size_t i = 0; i < notes.size(); ++i) out += (i ? "\n" : "") + notes[i];
    if (!notes.empty()) out += "\n";
    // A stale snapshot keeps its header, which shows where it came from, but loses its data, so
    // that another session's measurements are not taken for those of the crash.
    if (stale) {
        for (std::size_t i = 0; i < stamp.headerLines.size(); ++i) out += (i ? "\n" : "") + stamp.headerLines[i];
        out += "\n(data left out: captured in an earlier session)\n";
    } else {
        out += snapshot;
    }
    return out;
}

// A missing list and an empty one both give "(none)". Otherwise there is one tab-separated row per
// value, with indexes from 0.
std::string PLMDiagnosticContext::labDump(const std::optional<std::vector<CIELab>>& values) {
    if (!values || values->empty()) return "(none)";
    std::string out = "count = " + std::to_string(values->size()) + "\nindex\tL\ta\tb";
    for (std::size_t i = 0; i < values->size(); ++i) {
        const CIELab& v = (*values)[i];
        out += "\n" + std::to_string(i) + "\t" + formatFixed(v.L, 4) + "\t" + formatFixed(v.a, 4) + "\t" +
               formatFixed(v.b, 4);
    }
    return out;
}

std::string PLMDiagnosticContext::channelDump(const std::optional<std::vector<std::vector<double>>>& channels) {
    if (!channels || channels->empty()) return "(none)";
    std::string out = "channels = " + std::to_string(channels->size());
    for (std::size_t c = 0; c < channels->size(); ++c) {
        const auto& values = (*channels)[c];
        // An empty channel keeps its heading with count = 0, so channel numbers match positions in
        // the input. Channels may differ in length.
        out += "\nchannel " + std::to_string(c) + " (count = " + std::to_string(values.size()) + "):\n";
        for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + formatFixed(values[i], 4);
    }
    return out;
}

std::string PLMDiagnosticContext::countedUnit(std::int64_t count, std::string_view unit) {
    std::string out = std::to_string(count) + " " + std::string(unit);
    // Only exactly 1 takes the singular, so zero reads "0 seconds".
    if (count != 1) out += "s";
    return out;
}

// Gives at most two units and drops the rest without rounding. 93784 seconds are 1 day and 7384
// seconds, and 7384 / 3600 is 2, so the text is "1 day 2 hours" and the remaining 184 seconds are
// lost.
std::string PLMDiagnosticContext::durationText(double seconds) {
    // Written as a negated comparison so that NaN ends here along with zero and negative values.
    if (!(seconds > 0)) return "0 seconds";
    // The cap keeps huge values and infinity within int64, where the conversion would otherwise be
    // undefined.
    const auto s = static_cast<std::int64_t>(std::floor(std::min(seconds, 9.0e18)));
    if (s >= 86400) return countedUnit(s / 86400, "day") + " " + countedUnit((s % 86400) / 3600, "hour");
    if (s >= 3600) return countedUnit(s / 3600, "hour") + " " + countedUnit((s % 3600) / 60, "minute");
    if (s >= 60) return countedUnit(s / 60, "minute") + " " + countedUnit(s % 60, "second");
    return countedUnit(s, "second");
}

}  // namespace palomir
