#pragma once

// A linearization window on a hand-run work queue, with scripted alerts and panels, and
// files written into a private folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "linearization/test_support/linearization_fakes.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir::testing {

// An 8-ink .quad: K carries `k` (identity when empty), the other channels zero.
inline std::string eightInkQuadText(const std::vector<double>& k = {}, const std::string& lineEnd = "\n") {
    static const char* inks[] = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
    std::string text = "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK" + lineEnd + "# Test ramp" + lineEnd;
    for (int c = 0; c < 8; ++c) {
        text += std::string("# ") + inks[c] + " Curve" + lineEnd;
        for (int i = 0; i < 256; ++i) {
            const double v = c == 0 ? (k.empty() ? 257.0 * i : k[static_cast<std::size_t>(i)]) : 0.0;
            text += std::to_string(static_cast<long>(v)) + lineEnd;
        }
    }
    return text;
}

class LinearizationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        windowsBefore_ = WindowRegistry::shared().windows();
        window = makeWindow();
    }
    void TearDown() override {
        window.reset();
        settle();
        // Windows a test opened (previews, layouts) would otherwise stay, hidden, and one of
        // them can stay the application's active window, the key window of the next test.
        for (ScreenWindow* w : WindowRegistry::shared().windows())
            if (std::find(windowsBefore_.begin(), windowsBefore_.end(), w) == windowsBefore_.end()) delete w;
    }

    std::unique_ptr<v3LinearizationViewController> makeWindow(CorrectionTypePolicy policy = {
                                                                  CorrectionTypePolicy::Kind::positiveOnly, true}) {
        return std::make_unique<v3LinearizationViewController>(
            policy, v3LinearizationViewController::ModelMaker::onQueue(queue));
    }

    // Runs the builds and what they post back until nothing more comes.
    void settle() {
        for (int idle = 0; idle < 3;) {
            const int ran = queue->runAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            idle = ran == 0 ? idle + 1 : 0;
        }
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path writeMeasurements(const std::string& name, const std::vector<CIELab>& readings) {
        return write(name, SingleChannelLinearizationModel::measurementText(readings));
    }

    void loadRamp(int count = 21, const std::string& name = "ramp.txt") {
        window->loadMeasurements(measurementFileOf(bentRamp(count), name));
    }

    QTemporaryDir dir;
    std::shared_ptr<ManualWorkQueue> queue = std::make_shared<ManualWorkQueue>();
    InstalledAlertService alerts;
    InstalledFilePanelService panels;
    std::unique_ptr<v3LinearizationViewController> window;

private:
    std::vector<ScreenWindow*> windowsBefore_;
};

}  // namespace palomir::testing
