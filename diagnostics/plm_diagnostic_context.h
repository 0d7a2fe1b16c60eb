#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/clock.h"

namespace palomir {

// What the application was last working on: the last measurement file with its raw lines
// and one labelled block of working data. Every record call rewrites
// "diagnostic-context.txt" in the edition folder, so the file on disk shows the state just
// before a crash; the next launch attaches it to the crash report and then takes it away.
class PLMDiagnosticContext {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static constexpr std::string_view queueLabel = "com.Quillmoor.PalomirAtelier.PLMDiagnosticContext";
    static constexpr std::string_view noContextText = "(no diagnostic context captured)";

    // The parsed header of a snapshot file.
    struct Stamp {
        std::optional<TimePoint> captured;
        std::optional<std::int64_t> processID;
        std::optional<TimePoint> processStarted;
        std::vector<std::string> headerLines;

        static Stamp parsing(std::string_view text);
    };

    // Where and when: injected by tests, the real process values otherwise.
    struct Environment {
        std::function<std::optional<std::filesystem::path>()> snapshotFileURL;
        Clock clock;  // default: the system clock
        std::int64_t processID = 0;
        std::optional<TimePoint> processStartDate;
    };
    static Environment processEnvironment();

    // The process-wide context; never destroyed.
    static PLMDiagnosticContext& shared();
    explicit PLMDiagnosticContext(Environment environment);
    ~PLMDiagnosticContext();
    PLMDiagnosticContext(const PLMDiagnosticContext&) = delete;
    PLMDiagnosticContext& operator=(const PLMDiagnosticContext&) = delete;

    // These run synchronously on the context's queue, from any thread.
    void recordMeasurement(std::optional<std::string> fileName, std::optional<std::vector<std::string>> rawLines);
    void recordWorkingLab(std::string label, const std::optional<std::vector<CIELab>>& values);
    void recordWorkingChannels(std::string label, const std::optional<std::vector<std::vector<double>>>& channels);
    std::optional<std::string> readSnapshotText();
    // Once per launch, after a pending crash report was handled: keeps the previous run's
    // file in memory and deletes it.
    void takePreviousSessionSnapshot();
    std::string previousSessionSnapshotForReport();

    std::optional<std::filesystem::path> snapshotFileURL() const;
    const std::shared_ptr<SerialQueue>& queue() const { return queue_; }

    // This process's start, to one clock tick; computed once.
    static std::optional<TimePoint> processStartDate();

    // Text builders; no state, any thread.
    static bool isStale(const Stamp& stamp, std::optional<TimePoint> crashedProcessStarted,
                        std::optional<std::int64_t> crashedProcessID);
    static std::string crashAttachment(std::string_view snapshot, std::optional<TimePoint> crashTime,
                                       std::optional<TimePoint> crashedProcessStarted,
                                       std::optional<std::int64_t> crashedProcessID);
    static std::string labDump(const std::optional<std::vector<CIELab>>& values);
    static std::string channelDump(const std::optional<std::vector<std::vector<double>>>& channels);
    static std::string durationText(double seconds);
    static std::string countedUnit(std::int64_t count, std::string_view unit);

    struct State;

private:
    std::optional<std::string> readSnapshotTextOnQueue() const;
    void writeSnapshotOnQueue();

    Environment environment_;
    std::unique_ptr<State> state_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace palomir
