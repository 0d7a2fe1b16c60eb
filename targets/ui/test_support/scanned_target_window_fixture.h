#pragma once

// The Scanned Target Reader's test fixture: a window over fake jobs that serve scans from memory,
// with gates to hold each kind of job, and a router that records the hand-offs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "measurements/measurement_file.h"
#include "measurements/measurement_window_port.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "targets/lab_data_to_string.h"
#include "targets/plm_cal_target_v1.h"
#include "targets/printable_target.h"
#include "targets/test_support/skewed_chart.h"
#include "targets/test_support/targets_test_support.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scan_image_view.h"
#include "targets/ui/scanned_target_view_controller.h"

namespace palomir::scanned_target_test {

inline std::uint16_t greyForL(double L) {
    return static_cast<std::uint16_t>(std::lround(srgbEncode(luminanceFromL(L)) * 65535));
}

// Vertical stripes of the given lightnesses, each `stripe` pixels wide, `height` high.
inline std::shared_ptr<const ScanImage> stripes(const std::vector<double>& lightness, int stripe = 40,
                                                int height = 40) {
    std::vector<std::uint16_t> levels;
    for (double L : lightness) levels.push_back(greyForL(L));
    return testing::imageOf(static_cast<int>(lightness.size()) * stripe, height, [&](int x, int) {
        const std::uint16_t v = levels[static_cast<std::size_t>(x / stripe)];
        return std::array<std::uint16_t, 4>{v, v, v, 65535};
    });
}

// A gate a fake job waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool someoneWaits() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

class RecordingRouter : public MeasurementWindowRouter {
public:
    std::vector<std::shared_ptr<MeasurementFile>> linearization;
    int others = 0;
    void showLinearizationWindow(std::shared_ptr<MeasurementFile> m) override { linearization.push_back(m); }
    void showMultiChannelLinearizationWindow(std::shared_ptr<MeasurementFile>) override { ++others; }
    void showCustomCurveCreationWindow(std::shared_ptr<MeasurementFile>) override { ++others; }
    void showAdvancedProfileCreationWindow(std::shared_ptr<MeasurementFile>) override { ++others; }
};

// Scans by file name from memory (the engine for files not in the table), with optional
// gates in front of each kind of job.
struct FakeJobs {
    std::map<std::string, std::shared_ptr<const ScanImage>> scans;
    std::shared_ptr<Gate> decodeGate, transformGate, levelsGate;
    bool failLevels = false;
    // Transforms ignore cancelling, as one that was already done when it was cancelled.
    bool transformsRunToTheEnd = false;

    // True once a transform has finished and nothing holds the image it made any more.
    bool lastTransformReleased() {
        std::lock_guard lock(transformedMutex_);
        return transformsFinished_ > 0 && lastTransformed_.expired();
    }

    ScanJobs jobs() {
        ScanJobs j = ScanJobs::engine();
        auto engine = j;
        j.decode = [this, engine](const std::filesystem::path& path) {
            if (decodeGate) decodeGate->wait();
            auto found = scans.find(path.filename().string());
            return found != scans.end() ? found->second : engine.decode(path);
        };
        j.transform = [this, engine](const std::shared_ptr<const ScanImage>& source, const ScanTransformState& state,
                                     std::stop_token stop) {
            if (transformGate) transformGate->wait();
            ScanTransformResult result =
                engine.transform(source, state, transformsRunToTheEnd ? std::stop_token() : std::move(stop));
            std::lock_guard lock(transformedMutex_);
            ++transformsFinished_;
            lastTransformed_ = result.image;
            return result;
        };
        j.levels = [this, engine](const ScanImage& image, const LevelsParameters& params) {
            if (levelsGate) levelsGate->wait();
            if (failLevels) throw std::runtime_error("levels");
            return engine.levels(image, params);
        };
        return j;
    }

private:
    std::mutex transformedMutex_;
    int transformsFinished_ = 0;
    std::weak_ptr<const ScanImage> lastTransformed_;
};

class ScannedTargetWindowTest : public ::testing::Test {
protected:
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    testing::TempDir dir;
    FakeJobs fakes;

    void SetUp() override { setMeasurementWindowRouter(router); }
    void TearDown() override { setMeasurementWindowRouter(nullptr); }

    std::unique_ptr<ScannedTargetViewController> window() {
        auto w = std::make_unique<ScannedTargetViewController>(fakes.jobs());
        w->confirmationDelayMs = 0;
        w->resize(1100, 760);
        w->show();
        return w;
    }
    // Lets the pool finish and its results, and what they post, run here.
    static void settle(ScannedTargetViewController& w) {
        ASSERT_TRUE(testing::processEventsUntil([&] { return !w.isProcessing; }));
        QCoreApplication::processEvents();
        MainQueue::drain();
    }
    void open(ScannedTargetViewController& w, const std::filesystem::path& path, bool wait = true) {
        panels->enqueueOpenResponse({path});
        w.openNewScannerImage();
        if (wait) settle(w);
    }
    // Reads a rectangle (image pixels, y up) through the window's sampler and sample area.
    static void readPatch(ScannedTargetViewController& w, RectD rect) {
        PatchSampler& sampler = w.sampleArea->sampler;
        sampler.sampleOrigin = {rect.x, rect.y};
        sampler.sampleSize = {rect.width, rect.height};
        ASSERT_TRUE(sampler.sampleCurrentArea());
        emit w.sampleArea->patchSampleUpdated(sampler.colorSample);
    }
    static void waitForTimers() {
        QTest::qWait(5);
        QCoreApplication::processEvents();
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const Alert& a : alerts->alerts()) m.push_back(a.messageText);
        return m;
    }
    std::filesystem::path printableTarget() {
        PrintableTarget target;
        target.cellPixels = 24;
        target.marginPixels = 12;
        target.writeFiles(dir.path());
        return dir / PrintableTarget::imageFileName;
    }
};

// Picks "Grid" in the pop-up, as a user does, answering the grid-size dialog as scripted.
inline void chooseGrid(ScannedTargetViewController& w) {
    w.sampleModePopUp->setCurrentIndex(2);
    w.sampleModePopUpChanged(2);
}

}  // namespace palomir::scanned_target_test
