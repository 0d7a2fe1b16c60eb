#pragma once

// Shared pieces of the predictor session tests: an executor that runs jobs when the test
// says so, a delegate that records what it hears, and small profile documents.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/testing/tool_output.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir::session_testing {

class ManualExecutor {
public:
    SessionExecutors::Submit submit() {
        return [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
    }
    std::size_t size() const { return jobs_.size(); }
    // Runs (and removes) the job at `index` in submission order.
    void run(std::size_t index = 0) {
        auto job = std::move(jobs_.at(index));
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        job();
    }
    std::function<void()> take(std::size_t index = 0) {
        auto job = std::move(jobs_.at(index));
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        return job;
    }
    // Drops every job but the newest and runs that one: superseded builds never install,
    // so tests that only want the end state skip their cost.
    void runNewestOnly() {
        if (jobs_.empty()) return;
        auto job = std::move(jobs_.back());
        jobs_.clear();
        job();
        MainQueue::drain();
    }
    // Runs jobs (and the main-queue work they post) until none is left.
    void runAll() {
        while (!jobs_.empty()) {
            run(0);
            MainQueue::drain();
        }
    }

private:
    std::deque<std::function<void()>> jobs_;
};

struct RecordingSessionDelegate : HybridPredictorSessionDelegate {
    std::vector<std::string> events;
    std::vector<double> progress;
    std::vector<std::vector<simdCIELab>> targetsAtPrediction;

    void sessionDidLoadProfile(HybridPredictorSession&) override { events.push_back("profile"); }
    void sessionDidLoadV3Profile(HybridPredictorSession&) override { events.push_back("v3"); }
    void sessionDidLoadMeasurements(HybridPredictorSession&) override { events.push_back("measurements"); }
    void sessionDidUpdateBuildProgress(HybridPredictorSession&, double fraction) override {
        progress.push_back(fraction);
    }
    void sessionDidBuildPredictor(HybridPredictorSession&) override { events.push_back("built"); }
    void sessionDidUpdateTarget(HybridPredictorSession&) override { events.push_back("target"); }
    void sessionDidUpdatePrediction(HybridPredictorSession& session) override {
        events.push_back("prediction");
        targetsAtPrediction.push_back(session.targetLab());
    }
    void sessionDidFailWithMessage(HybridPredictorSession&, const std::string& message) override {
        events.push_back("fail: " + message);
    }
    std::size_t count(const std::string& event) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::drain();
        session = HybridPredictorSession::create({builds.submit(), utility.submit()});
        session->setDelegate(&delegate);
    }
    void TearDown() override {
        if (session) {
            session->blendQueue()->sync([] {});
            session->setDelegate(nullptr);
        }
        MainQueue::drain();
    }
    // Runs every queued build and blend and delivers their results.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            builds.runAll();
            session->blendQueue()->sync([] {});
            MainQueue::drain();
        }
    }

    ManualExecutor builds;
    ManualExecutor utility;
    RecordingSessionDelegate delegate;
    std::shared_ptr<HybridPredictorSession> session;
};

// A document component: eight 256-value channels and a Lab ramp.
inline PLMInkComponent documentComponent(double scale, const std::vector<CIELab>& lab) {
    PLMInkComponent c;
    c.inkList = {"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                 "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};
    c.quad.assign(8, std::vector<double>(256, 0.0));
    for (std::size_t i = 0; i < 256; ++i) c.quad[0][i] = static_cast<double>(i) * scale;
    for (const auto& v : lab) c.lab.push_back({v.L, v.a, v.b});
    return c;
}

inline PLMInkProfileStruct document(const std::vector<std::string>& names, std::optional<std::string> name = "Doc") {
    PLMInkProfileStruct doc;
    doc.profileName = std::move(name);
    const auto ramps = synthetic::defaultRamps();
    for (std::size_t i = 0; i < names.size(); ++i)
        doc.PLMInkComponents[names[i]] = documentComponent(10.0 + static_cast<double>(i), ramps[i % 4]);
    return doc;
}

inline std::vector<CIELab> page(const synthetic::SyntheticPrinter& printer, const ChartLayout& layout) {
    return printer.page(layout);
}

// The cache key: bytes 8...15 of a file, as od prints them.
inline std::string odKey(const std::filesystem::path& file) { return palomir::testing::odWord64(file, 8); }

inline std::string hexKey(std::uint64_t key) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

}  // namespace palomir::session_testing
