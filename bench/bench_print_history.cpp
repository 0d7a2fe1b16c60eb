// The print history's reload against the size of the history, and the batch queue's memory
// over consecutive jobs. BM_HistoryReload/1000 and /10000 reload a shown window over stores of
// 1,000 and 10,000 jobs, each with a 32 KB sheet thumbnail; only the rows on screen decode
// theirs, so the decodes per reload are the same for both and the time grows with the rows
// read, not with the pictures. BM_QueueMemory sends five jobs through a worker (a real
// renderer on a Letter sheet at 720 dpi, spooler and lister stand-ins), after five more that
// warm the process up, and reports the resident memory after the fifth over that after the first.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/source_image_cache.h"
#include "platform/graphics/image.h"
#include "platform/graphics/process_memory_policy.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTableView>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/temporary_folder.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ui/screen_window.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_worker.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "sheet/print_job_capture.h"
#include "sheet/sheet_render_probe.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace {

using namespace palomir;

// The queue's memory bar is the application's figure: the process is set up as its main sets
// it up, before any thread starts.
const bool processConfigured = (configureProcessMemory(), true);

const auto reloadBar = bench::timeRatio("history reload 10,000 / 1,000 jobs", "BM_HistoryReload/10000",
                                        "BM_HistoryReload/1000", bench::Goal::atMost, 12);

std::filesystem::path benchFolder() { return bench::temporaryFolder(); }

// A noisy JPEG of about 32 KB, the size of a stored sheet thumbnail.
Blob thumbnail() {
    QImage image(200, 258, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = 120 + int(random.bounded(60)) + (x + y) / 8;
            image.setPixel(x, y, qRgb(std::min(v, 255), std::min(v, 255) - 10, std::min(v, 255) - 20));
        }
    for (int quality = 90; quality > 10; quality -= 5) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        if (bytes.size() <= 33 * 1024) return Blob(bytes.begin(), bytes.end());
    }
    return {};
}

VarnelStore& storeOf(int jobs) {
    static std::map<int, std::unique_ptr<VarnelStore>> stores;
    auto& store = stores[jobs];
    if (store) return *store;
    store = VarnelStore::makeForTesting();
    store->configure("Palomir-Pro", benchFolder() / ("history-" + std::to_string(jobs) + ".sqlite"));
    const Blob jpeg = thumbnail();
    auto database = store->database();
    PrintJobStore records(database);
    database->transaction([&] {
        for (int i = 0; i < jobs; ++i) {
            PrintJobRecord job;
            job.createdAt = 1700000000 + i * 60.0;
            job.sourceApp = "Palomir-Pro";
            job.jobName = "Job " + std::to_string(i);
            job.status = "done";
            job.paperSize = "Letter";
            job.sheetThumbnail = jpeg;
            records.recordJob(job, {});
        }
    });
    return *store;
}

std::map<int, double> decodesPerReload;

void BM_HistoryReload(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    const int jobs = int(state.range(0));
    history::setHistoryStoreForTesting(&storeOf(jobs));
    auto* history = new PrintHistoryViewController;
    ScreenWindow window{std::unique_ptr<Screen>(history)};
    window.resize(900, 520);
    window.show();
    QApplication::processEvents();
    long long decodes = 0, reloads = 0;
    for (auto _ : state) {
        const long long before = PrintHistoryTableModel::thumbnailDecodes();
        history->reloadJobs(false);
        history->jobsTableView->viewport()->repaint();
        decodes += PrintHistoryTableModel::thumbnailDecodes() - before;
        ++reloads;
    }
    decodesPerReload[jobs] = double(decodes) / double(reloads);
    state.counters["decodes_per_reload"] = decodesPerReload[jobs];
    if (decodesPerReload.count(1000) && decodesPerReload.count(10000))
        bench::expectAtMost("thumbnail decodes per reload, 10,000 / 1,000 jobs",
                            decodesPerReload[10000] / std::max(1.0, decodesPerReload[1000]), 1.0);
    history::setHistoryStoreForTesting(nullptr);
}
BENCHMARK(BM_HistoryReload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Answers every sheet at once with its first button ("Paper Loaded — Print").
struct ConfirmingAlerts : AlertService {
    int runModal(const Alert&) override { return 0; }
};

struct AcceptingSpooler : QueueSpooler {
    bool spool(const PrintTicket&, std::shared_ptr<const SheetBitmap>, PixelColorMode, const std::string&) override {
        return true;
    }
};

// Lists no printer jobs; the listing that follows each delivery notes the resident memory.
struct MeasuringLister : PrinterJobLister {
    std::mutex mutex;
    int calls = 0;
    std::vector<double> afterJob;
    std::set<std::string> currentJobIDs() override {
        std::lock_guard lock(mutex);
        if (calls++ % 2 == 1) afterJob.push_back(double(currentMemoryFootprintBytes().value_or(0)));
        return {};
    }
};

struct WindowDelegate : PrintQueueWorkerDelegate {
    int token = 0;
    void printQueueWorkerDidChange(PrintQueueWorker&) override {}
    std::optional<AlertParent> printQueueAlertWindow() override { return AlertParent(&token); }
};

void BM_QueueMemory(benchmark::State& state) {
    const int jobCount = 5;
    ensureImagingStarted();
    const auto photo = benchFolder() / "photo.tif";
    vips::VImage::xyz(3000, 2000)[0].linear(255.0 / 3000.0, 0.0).cast(VIPS_FORMAT_UCHAR).tiffsave(photo.c_str());
    auto store = VarnelStore::makeForTesting();
    store->configure("Palomir-Pro", benchFolder() / "queue.sqlite");
    PrintJobStore records(store->database());
    PrintTicket ticket;
    ticket.paperName = "Letter";
    ticket.paperSize = {612, 792};
    ticket.imageableBounds = {0, 0, 612, 792};
    auto lister = std::make_shared<MeasuringLister>();
    PrintQueueWorker::Services services = PrintQueueWorker::defaultServices();
    services.database = [&] { return store->database(); };
    const auto alerts = std::make_shared<ConfirmingAlerts>();
    services.alerts = [alerts] { return alerts.get(); };
    services.activity = std::make_shared<NoProcessActivity>();
    services.spooler = std::make_shared<AcceptingSpooler>();
    services.lister = lister;
    // The first pass warms the process up (image library threads, allocator arenas, the
    // store's page cache): a long-lived application has printed before. The second is measured.
    auto runJobs = [&] {
        for (int i = 0; i < jobCount; ++i) {
            PrintJobRecord job;
            job.createdAt = 1700000000 + i + 100 * state.iterations();
            job.sourceApp = "Palomir-Pro";
            job.jobName = "Sheet " + std::to_string(i + 1);
            job.status = "draft";
            job.paperSize = "Letter (612x792 pt)";
            job.vendorBlob = ticket.encode();
            PrintJobImage image;
            image.filePath = photo.string();
            image.x = 36;
            image.y = 36;
            image.w = 540;
            image.h = 360;
            const auto id = records.recordJob(job, {image});
            records.enqueueInTransaction(id, false);
        }
        PrintQueueWorker worker(services);
        WindowDelegate delegate;
        worker.delegate = &delegate;
        worker.start();
        while (worker.isRunning()) {
            palomir::MainQueue::drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (worker.stateText() != "") state.SkipWithError(worker.stateText().c_str());
    };
    runJobs();
    {
        std::lock_guard lock(lister->mutex);
        lister->afterJob.clear();
        lister->calls = 0;
    }
    for (auto _ : state) runJobs();
    std::lock_guard lock(lister->mutex);
    if (lister->afterJob.size() >= 5) {
        const double ratio = lister->afterJob[4] / lister->afterJob[0];
        state.counters["rss_fifth_over_first"] = ratio;
        bench::expectAtMost("queue resident memory after the fifth job / after the first", ratio, 1.1);
    }
}
BENCHMARK(BM_QueueMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
