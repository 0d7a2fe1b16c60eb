#pragma once

// Fakes for the measurement tests: scripted alerts and panels, a recording window
// router, a calibration-target service and a capturing system log.

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measurements/calibration_target_port.h"
#include "measurements/measurement_file.h"
#include "measurements/measurement_window_port.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/system_log.h"

namespace palomir::testing {

class ScriptedAlerts : public AlertService {
public:
    std::vector<Alert> shown;
    std::deque<int> answers;  // index pressed; the default button when none is left
    // The alert is recorded before an answer is looked up, so shown also holds those that got the
    // default. Answers are used from the front, one for each alert.
    int runModal(const Alert& alert) override {
        shown.push_back(alert);
        if (answers.empty()) return 0;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class ScriptedPanels : public FilePanelService {
public:
    std::vector<OpenPanelRequest> openRequests;
    // Handed back on every call and not used up, unlike the scripted alert answers; it stays empty
    // until a test fills it.
    std::vector<std::filesystem::path> answer;
    std::vector<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override {
        openRequests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest&) override { return std::nullopt; }
};

class RecordingRouter : public MeasurementWindowRouter {
public:
    // The window kind and its measurement, in call order. The shared pointer keeps the measurement
    // alive for checks after the code under test has let go of it.
    std::vector<std::pair<std::string, std::shared_ptr<MeasurementFile>>> calls;
    void showLinearizationWindow(std::shared_ptr<MeasurementFile> m) override { calls.emplace_back("single", m); }
    void showMultiChannelLinearizationWindow(std::shared_ptr<MeasurementFile> m) override {
        calls.emplace_back("multi", m);
    }
    void showCustomCurveCreationWindow(std::shared_ptr<MeasurementFile> m) override { calls.emplace_back("custom", m); }
    void showAdvancedProfileCreationWindow(std::shared_ptr<MeasurementFile> m) override {
        calls.emplace_back("advanced", m);
    }
};

// An 18 × 18 target whose device values run through the sheet; grouping hands back the
// first 21 readings as the centre ramp.
class FakeCalibrationTargetService : public CalibrationTargetService {
public:
    // When set, group() throws this text whatever the samples are.
    std::optional<std::string> groupingError;
    // Mutable because group() is const and still has to record its input.
    mutable std::vector<LocatedLabSample> lastSamples;

    // Spreads positions 0 to 323 over 0 to 255 with whole-number division: row 1, column 0 gives
    // 18 * 255 / 323 = 14, and the last patch gives 255. There are more patches than values, so
    // neighbours can share one, as the first two do with 0.
    static int64_t dv8(int64_t row, int64_t col) { return (row * 18 + col) * 255 / 323; }

    std::vector<CalibrationTargetPatch> builtInPatches() const override {
        std::vector<CalibrationTargetPatch> patches;
        for (int64_t r = 0; r < 18; ++r)
            for (int64_t c = 0; c < 18; ++c) patches.push_back({r, c, dv8(r, c)});
        return patches;
    }
    CalibrationTargetGrouping group(const std::vector<LocatedLabSample>& samples,
                                    std::chrono::system_clock::time_point) const override {
        // Stored before either throw, so a test can see the samples of a failed grouping too.
        lastSamples = samples;
        if (groupingError) throw std::runtime_error(*groupingError);
        if (samples.size() != 324)
            throw std::runtime_error("This measurement has " + std::to_string(samples.size()) +
                                     " patches; the calibration target has 324.");
        // Owns a dummy int so that ramps is not null and has something to keep alive. The cast
        // pointer may be tested and passed around but never dereferenced, because no
        // VarnelDNTargetRamps exists behind it.
        auto owner = std::make_shared<int>(0);
        // The ramps are opaque here; an aliasing pointer stands in for them.
        CalibrationTargetGrouping grouping;
        grouping.ramps = std::shared_ptr<const VarnelDNTargetRamps>(
            owner, reinterpret_cast<const VarnelDNTargetRamps*>(owner.get()));
        // The count check above guarantees that 21 samples are there.
        for (size_t i = 0; i < 21; ++i) grouping.centreLab.push_back(samples[i].lab);
        return grouping;
    }
};

class CapturedLog {
public:
    // The sink keeps a pointer to this object. The mutex member rules out copying and moving, so
    // that pointer stays valid until the destructor removes the sink.
    CapturedLog() {
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(message);
        });
    }
    // Sets an empty sink and does not bring back an earlier one, so captures cannot be nested.
    ~CapturedLog() { SystemLog::setSink({}); }
    // Returns a copy made under the lock. The counting methods below walk such a copy, so messages
    // arriving meanwhile cannot disturb them and the mutex is never locked twice by one call.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    size_t count(const std::string& line) const {
        size_t n = 0;
        for (const auto& l : lines()) n += l == line;
        return n;
    }
    size_t countStartingWith(const std::string& prefix) const {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        for (const auto& l : lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Installs fresh fakes for every test and removes them afterwards.
class MeasurementTest : public ::testing::Test {
protected:
    void SetUp() override {
        alerts = std::make_shared<ScriptedAlerts>();
        panels = std::make_shared<ScriptedPanels>();
        router = std::make_shared<RecordingRouter>();
        AlertService::setCurrent(alerts);
        FilePanelService::setCurrent(panels);
        setMeasurementWindowRouter(router);
    }
    // Also clears the calibration target and the recent-document noter, which SetUp does not
    // install but a test may have; otherwise they would leak into the next test.
    void TearDown() override {
        AlertService::setCurrent(nullptr);
        FilePanelService::setCurrent(nullptr);
        setMeasurementWindowRouter(nullptr);
        CalibrationTargetService::setCurrent(nullptr);
        setRecentDocumentNoter(nullptr);
    }
    // Returns the installed service so that the test can set groupingError or read lastSamples.
    std::shared_ptr<FakeCalibrationTargetService> installTarget() {
        auto service = std::make_shared<FakeCalibrationTargetService>();
        CalibrationTargetService::setCurrent(service);
        return service;
    }
    static std::string fixture(const std::string& name) {
        return readFile(std::filesystem::path(PALOMIR_TESTDATA_DIR) / name);
    }
    static std::filesystem::path fixturePath(const std::string& name) {
        return std::filesystem::path(PALOMIR_TESTDATA_DIR) / name;
    }

    // The same objects that are installed as current, kept here for tests to script and inspect.
    std::shared_ptr<ScriptedAlerts> alerts;
    std::shared_ptr<ScriptedPanels> panels;
    std::shared_ptr<RecordingRouter> router;
};

}  // namespace palomir::testing
