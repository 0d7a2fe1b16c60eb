#pragma once

// Helpers for the linearization tests: a log capture that waits for the logger, recording
// delegates, fake registered writers and measurement files built from Lab lists.

#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/plm_log.h"
#include "linearization/linearization_writers.h"
#include "linearization/multi_channel_linearization_model.h"
#include "linearization/single_channel_linearization_model.h"
#include "linearization/test_support/cgats_chart.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/system_log.h"

namespace palomir::testing {

class LogCapture {
public:
    LogCapture() {
        flush();  // lines of earlier tests still on their way belong to them
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(message);
        });
    }
    ~LogCapture() { SystemLog::setSink({}); }
    // Every line handed to the logger so far has reached the sink afterwards.
    static void flush() {
        PLMLog::shared().queue()->sync([] {});
    }
    std::vector<std::string> lines() const {
        flush();
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines whose message is `message` (PLMLog lines end in " | " + message).
    std::size_t count(const std::string& message) const {
        std::size_t n = 0;
        for (const auto& line : lines()) {
            const std::string suffix = " | " + message;
            n += line == message || (line.size() >= suffix.size() &&
                                     line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0);
        }
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct RecordingDelegate : LinearizationDelegate {
    std::vector<std::string> events;
    std::vector<std::vector<std::vector<double>>> quads;
    bool allOnMainThread = true;
    std::function<void()> onCorrection;
    void didUpdateLinearizedQuad(const std::vector<std::vector<double>>& quad) override {
        allOnMainThread = allOnMainThread && MainQueue::isMainThread();
        events.push_back("quad");
        quads.push_back(quad);
    }
    void didUpdateCorrectionCurve() override {
        allOnMainThread = allOnMainThread && MainQueue::isMainThread();
        events.push_back("correction");
        if (onCorrection) onCorrection();
    }
    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
};

struct RecordingMultiDelegate : MultiChannelLinearizationDelegate {
    std::vector<int> linearized;
    std::vector<int> corrections;
    void didLinearizeChannel(int channel) override { linearized.push_back(channel); }
    void didUpdateCorrectionCurves(int selected) override { corrections.push_back(selected); }
};

// Empties the writer registry when the test ends.
struct WritersReset {
    ~WritersReset() {
        updateLinearizationWriters([](LinearizationWriters& writers) { writers = {}; });
    }
};

// The program's own measurement text of the readings, as a loaded file.
inline std::shared_ptr<MeasurementFile> measurementFileOf(const std::vector<CIELab>& readings,
                                                          std::string name = "ramp.txt") {
    auto file = std::make_shared<MeasurementFile>();
    file->filename = name;
    std::vector<std::string> lines;
    std::stringstream text(SingleChannelLinearizationModel::measurementText(readings));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    file->measurementData = lines;
    return file;
}

// The readings as a CGATS file with Lab columns only, named "chart.txt".
inline std::shared_ptr<MeasurementFile> cgatsFile(const std::vector<CIELab>& readings) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        std::ostringstream row;
        row << (i + 1) << '\t' << readings[i].L << '\t' << readings[i].a << '\t' << readings[i].b;
        rows.push_back(row.str());
    }
    return cgatsChart("SAMPLE_ID\tLAB_L\tLAB_A\tLAB_B", rows);
}

// A gray ramp from paper (L* 95) to L* 10, bent like a print.
inline std::vector<CIELab> bentRamp(int count) {
    std::vector<CIELab> values;
    for (int i = 0; i < count; ++i) {
        const double x = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
        values.emplace_back(95.0 - 85.0 * std::pow(x, 0.6), 0.4 * x, -1.0 + 2.0 * x);
    }
    return values;
}

inline std::vector<std::vector<double>> identityQuad(int channels = 1) {
    std::vector<double> curve(256);
    for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = 257.0 * i;
    return std::vector<std::vector<double>>(static_cast<std::size_t>(channels), curve);
}

class LinearizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::markCurrentThreadAsMain();
        MainQueue::drain();
    }
    void TearDown() override { MainQueue::drain(); }
    WritersReset writersReset;
};

}  // namespace palomir::testing
