// The Scanned Target Reader's costs as ratios between a 1-Mpx and a 35-Mpx (4960 × 7016)
// 16-bit scan: a live eyedropper readout per pointer move and a repaint of the scan view,
// which must not grow with the scan; and an 18 × 18 grid reading through the window
// (readings, markers, table rows) against the engine's bare reading of the same squares.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/statistics.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scan_image_view.h"
#include "targets/ui/scanned_target_view_controller.h"

namespace {

using namespace palomir;
using bench::medianSeconds;

// A scan-like 16-bit image: a ramp with a ripple, so no reading meets a constant.
std::shared_ptr<const ScanImage> scan(int width, int height) {
    Rgba16Raster raster = Rgba16Raster::uninitialized(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint16_t* p = raster.pixel(x, y);
            const auto v = static_cast<std::uint16_t>((x * 37 + y * 11 + (x ^ y) % 97) % 65536);
            p[0] = v;
            p[1] = static_cast<std::uint16_t>(v / 2 + 9000);
            p[2] = static_cast<std::uint16_t>(65535 - v);
            p[3] = 65535;
        }
    return std::make_shared<const ScanImage>(std::move(raster));
}

// A reader window with `image` opened and laid out, the eyedropper tracking the pointer.
std::unique_ptr<ScannedTargetViewController> reader(std::shared_ptr<const ScanImage> image) {
    bench::ensureOffscreenApplication();
    MainQueue::markCurrentThreadAsMain();
    ScanJobs jobs = ScanJobs::engine();
    jobs.decode = [image](const std::filesystem::path&) { return image; };
    auto w = std::make_unique<ScannedTargetViewController>(jobs);
    w->resize(1100, 760);
    w->show();
    w->openScan("scan.tif");
    QDeadlineTimer deadline(120000);
    while (w->isProcessing && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        MainQueue::drain();  // the pool's results: no poster over Qt's loop here
    }
    if (w->isProcessing) throw std::runtime_error("the scan did not open");
    MainQueue::drain();
    QCoreApplication::processEvents();
    w->syncImageGeometry();
    w->sampleModePopUpChanged(0);
    return w;
}

void activate(QWidget& w) {
    w.activateWindow();
    QDeadlineTimer deadline(5000);
    while (!w.isActiveWindow() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Readers {
    std::unique_ptr<ScannedTargetViewController> small = reader(scan(1000, 1000));
    std::unique_ptr<ScannedTargetViewController> large = reader(scan(4960, 7016));
    static Readers& shared() {
        static Readers readers;
        return readers;
    }
};

// 500 pointer moves over the scan, each read and shown in the readout fields.
double eyedropperMoves(ScannedTargetViewController& w) {
    activate(w);
    SampleAreaView& area = *w.sampleArea;
    const QRectF frame = w.scannedTargetView->imageFrameInView();
    return medianSeconds(
        [&] {
            for (int i = 0; i < 500; ++i) {
                const QPointF at(frame.x() + 10 + (i * 7) % static_cast<int>(frame.width() - 20),
                                 frame.y() + 10 + (i * 13) % static_cast<int>(frame.height() - 20));
                QMouseEvent move(QEvent::MouseMove, at, area.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(&area, &move);
            }
        },
        5);
}

void BM_EyedropperLiveReadout(benchmark::State& state) {
    Readers& r = Readers::shared();
    double ratio = 0;
    for (auto _ : state) ratio = eyedropperMoves(*r.large) / eyedropperMoves(*r.small);
    state.counters["large_over_small"] = ratio;
    bench::expectAtMost("eyedropper readout per move 35 Mpx / 1 Mpx", ratio, 1.5);
}
BENCHMARK(BM_EyedropperLiveReadout)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScanViewRepaint(benchmark::State& state) {
    Readers& r = Readers::shared();
    auto repaints = [](ScannedTargetViewController& w) {
        return medianSeconds(
            [&] {
                for (int i = 0; i < 20; ++i) w.scannedTargetView->repaint();
            },
            5);
    };
    double ratio = 0;
    for (auto _ : state) ratio = repaints(*r.large) / repaints(*r.small);
    state.counters["large_over_small"] = ratio;
    bench::expectAtMost("scan view repaint 35 Mpx / 1 Mpx", ratio, 1.5);
}
BENCHMARK(BM_ScanViewRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GridReadingThroughTheWindow(benchmark::State& state) {
    ScannedTargetViewController& w = *Readers::shared().large;
    SampleAreaView& area = *w.sampleArea;
    w.chartSizeRowLabel->setText("18");
    w.chartRowsChanged();
    w.chartSizeColumnLabel->setText("18");
    w.chartColumnsChanged();
    {
        // The grid-size dialog, answered "OK" with the typed counts.
        class FirstButton : public AlertService {
            int runModal(const Alert&) override { return 0; }
        };
        auto previous = AlertService::currentShared();
        AlertService::setCurrent(std::make_shared<FirstButton>());
        w.sampleModePopUp->setCurrentIndex(2);
        w.sampleModePopUpChanged(2);
        AlertService::setCurrent(previous);
    }
    if (w.sampleArea->totalSamples != 324) throw std::runtime_error("the grid is not 18 x 18");
    const QSizeF chart(4500, 4500);
    const QPointF origin(230, 1250);
    double ratio = 0;
    for (auto _ : state) {
        // Each reading starts from an empty table and no markers; the clearing is not timed.
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            w.clearMeasurements();
            QCoreApplication::processEvents();
            times.push_back(medianSeconds(
                [&] {
                    area.sampleOrigin = origin;
                    area.sampleSize = chart;
                    area.computeAutoSampleSize();
                    area.sampleAllPatches();
                    QCoreApplication::processEvents();
                },
                1));
            if (w.measurements.size() != 324) throw std::runtime_error("the grid did not read 324 patches");
        }
        const double window = bench::median(times);
        PatchSampler bare;
        bare.ciSampleImage = area.sampler.ciSampleImage;
        const double cell = chart.width() / 18;
        const double engine = medianSeconds(
            [&] {
                for (int row = 0; row < 18; ++row)
                    for (int col = 0; col < 18; ++col)
                        benchmark::DoNotOptimize(bare.averageColor(RectD{
                            origin.x() + (col + 0.25) * cell, origin.y() + (row + 0.25) * cell, cell / 2, cell / 2}));
            },
            5);
        ratio = window / engine;
    }
    state.counters["window_over_engine"] = ratio;
    bench::expectAtMost("18 x 18 grid reading through the window / engine", ratio, 2.0);
}
BENCHMARK(BM_GridReadingThroughTheWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
