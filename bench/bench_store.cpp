// The shared store at history sizes of 1,000 and 10,000 jobs. Judge it by ratios: recording
// and the duplicate check must cost the same per job in a big store as in a small one, the
// history list must grow linearly, and the archive round trip per job must not grow with
// the history (a full scan per archived job would make the import quadratic).
//
// Each job carries two images, a 32 KB sheet thumbnail, two 6 KB image thumbnails, a print
// ticket and placements, as recorded jobs do.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "bench/temporary_folder.h"
#include "platform/printing/print_ticket.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

constexpr int smallCount = 1000;
constexpr int largeCount = 10000;

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

Blob filler(size_t size, std::uint8_t seed) {
    Blob b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 131);
    return b;
}

Blob ticketBytes() {
    PrintTicket t;
    t.printerName = "Epson_P900";
    t.printerType = "EPSON SC-P900 Series";
    t.paperName = "US Letter";
    t.settings = {{"MediaType", "Matte"}, {"cupsPrintQuality", "High"}, {"ripCurve1", "Warm"}};
    return *t.encode();
}

PrintJobRecord jobNumber(int n) {
    static const Blob ticket = ticketBytes();
    static const Blob sheet = filler(32 * 1024, 7);
    PrintJobRecord job;
    job.createdAt = 1700000000.0 + n * 37.25;
    job.sourceApp = "Palomir-Pro";
    job.jobName = "Pier " + std::to_string(n);
    job.clientName = "Client " + std::to_string(n % 50);
    job.status = "done";
    job.paperSize = "US Letter (612x792 pt)";
    job.mediaName = "Matte Paper";
    job.quality = "High";
    job.vendorBlob = ticket;
    job.sheetThumbnail = sheet;
    job.isFavorite = n % 17 == 0;
    return job;
}

std::vector<PrintJobImage> imagesFor(int n) {
    static const Blob thumbnail = filler(6 * 1024, 3);
    std::vector<PrintJobImage> images;
    for (int k = 0; k < 2; ++k) {
        PrintJobImage i;
        i.filePath = "/home/photographer/Pictures/pier-" + std::to_string(n) + "-" + std::to_string(k) + ".tif";
        i.contentHash = std::string(64, 'a' + static_cast<char>(k));
        i.x = 36 + 300 * k;
        i.y = 72;
        i.w = 250;
        i.h = 375;
        i.scale = 42.5;
        i.markStyle = "crosshair";
        std::string placement =
            R"({"id":"5B1C7E2A-0F44-4D8E-9C61-2B7F0E9A1D33","frame":[[36,72],[250,375]],"url":"file://)" + i.filePath +
            "\"}";
        i.placement = Blob(placement.begin(), placement.end());
        i.thumbnail = thumbnail;
        images.push_back(std::move(i));
    }
    return images;
}

struct BenchStore {
    std::filesystem::path file;
    std::shared_ptr<VarnelDatabase> db;
    double recordSeconds = 0;
};

std::shared_ptr<VarnelDatabase> emptyStore(const std::string& name) {
    const auto file = bench::temporaryFolder() / name;
    std::filesystem::remove(file);
    auto db = VarnelDatabase::open(file.string());
    VarnelStore::migrate(*db);
    return db;
}

// Stores of both sizes, recorded once and shared by the benchmarks.
BenchStore& store(int count) {
    static std::map<int, BenchStore> stores;
    auto it = stores.find(count);
    if (it != stores.end()) return it->second;
    BenchStore s;
    s.db = emptyStore("history-" + std::to_string(count) + ".sqlite");
    PrintJobStore jobs(s.db);
    const auto start = Clock::now();
    for (int n = 0; n < count; ++n) jobs.recordJobInTransaction(jobNumber(n), imagesFor(n));
    s.recordSeconds = seconds(start);
    return stores.emplace(count, std::move(s)).first->second;
}

void BM_RecordJobs(benchmark::State& state) {
    for (auto _ : state) {
        const double small = store(smallCount).recordSeconds / smallCount;
        const double large = store(largeCount).recordSeconds / largeCount;
        state.counters["us_per_job_1k"] = small * 1e6;
        state.counters["us_per_job_10k"] = large * 1e6;
        state.counters["ratio_10k_to_1k"] = large / small;  // at most 1.5
    }
}

void BM_BrowseHistory(benchmark::State& state) {
    // The best of five runs, so that a busy machine does not decide the ratio.
    auto timeSearch = [](int count, const std::optional<std::string>& text) {
        PrintJobStore jobs(store(count).db);
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            auto found = jobs.searchJobs(text);
            benchmark::DoNotOptimize(found);
            best = std::min(best, seconds(start));
        }
        return best;
    };
    for (auto _ : state) {
        for (const auto& [label, text] : {std::pair<const char*, std::optional<std::string>>{"all", std::nullopt},
                                          {"text", std::string("Pier 1")}}) {
            const double small = timeSearch(smallCount, text);
            const double large = timeSearch(largeCount, text);
            state.counters[std::string("ratio_") + label] = large / small;  // at most 12
        }
    }
}

long peakResidentKB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ArchiveRoundTrip(benchmark::State& state) {
    struct Steps {
        double exportS, encodeS, decodeS, importS, reimportS;
        size_t bytes;
    };
    auto run = [](int count) {
        Steps s{};
        PrintJobStore from(store(count).db);
        auto start = Clock::now();
        auto archive = from.exportArchive("Palomir-Pro");
        s.exportS = seconds(start) / count;
        start = Clock::now();
        const std::string text = archive.encode();
        s.encodeS = seconds(start) / count;
        s.bytes = text.size();
        archive = {};
        start = Clock::now();
        auto decoded = PrintJobArchive::decode(text);
        s.decodeS = seconds(start) / count;
        PrintJobStore to(emptyStore("import-" + std::to_string(count) + ".sqlite"));
        start = Clock::now();
        to.importArchive(decoded);
        s.importS = seconds(start) / count;
        // A re-import only reads, so it is repeated and its median taken: single passes of
        // a few milliseconds scatter widely on a busy machine.
        std::vector<double> reimports;
        for (int pass = 0; pass < 5; ++pass) {
            start = Clock::now();
            auto again = to.importArchive(decoded);
            reimports.push_back(seconds(start) / count);
            if (again.skipped != count) throw std::runtime_error("re-import did not skip every job");
        }
        s.reimportS = bench::median(reimports);
        return s;
    };
    for (auto _ : state) {
        const Steps small = run(smallCount);
        const Steps large = run(largeCount);
        state.counters["ratio_export"] = large.exportS / small.exportS;  // each at most 2
        state.counters["ratio_encode"] = large.encodeS / small.encodeS;
        state.counters["ratio_decode"] = large.decodeS / small.decodeS;
        state.counters["ratio_import"] = large.importS / small.importS;
        state.counters["ratio_reimport"] = large.reimportS / small.reimportS;
        state.counters["archive_MB_10k"] = static_cast<double>(large.bytes) / 1e6;
        state.counters["peak_RSS_MB"] = static_cast<double>(peakResidentKB()) / 1024.0;
    }
}

void BM_DuplicateCheck(benchmark::State& state) {
    auto& small = store(smallCount);
    auto& large = store(largeCount);
    auto check = [](VarnelDatabase& db, int n) {
        const double at = jobNumber(n).createdAt;
        const auto start = Clock::now();
        auto rows = db.query(PrintJobStore::duplicateQuery,
                             {SQLValue::real(at - 0.001), SQLValue::real(at + 0.001), SQLValue::real(at),
                              SQLValue::text("Palomir-Pro"), SQLValue::text("Pier " + std::to_string(n))});
        const double took = seconds(start);
        if (rows.size() != 1) throw std::runtime_error("the duplicate check missed a recorded job");
        return took;
    };
    for (auto _ : state) {
        // Each query is handed to the store's queue thread and waited for, so a busy machine's
        // scheduling and disk stalls weigh on single queries far more than the store's size.
        // The two stores are asked in turn, a job of the large one and then one of the small
        // one, so that whatever the machine does meanwhile falls on both alike; five such
        // passes, and the median of their ratios.
        std::vector<double> ratios;
        for (int pass = 0; pass < 5; ++pass) {
            double smallSeconds = 0, largeSeconds = 0;
            for (int n = 0; n < largeCount; ++n) {
                largeSeconds += check(*large.db, n);
                smallSeconds += check(*small.db, n % smallCount);
            }
            ratios.push_back(largeSeconds / smallSeconds);
        }
        state.counters["ratio_10k_to_1k"] = bench::median(ratios);  // at most 2
    }
}

BENCHMARK(BM_RecordJobs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseHistory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateCheck)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("recording a job, 10k history over 1k", "BM_RecordJobs/iterations:1", "ratio_10k_to_1k",
                   bench::Goal::atMost, 1.5),
    bench::counter("history list, 10k over 1k (linear: 10)", "BM_BrowseHistory/iterations:1", "ratio_all",
                   bench::Goal::atMost, 12),
    bench::counter("history search, 10k over 1k (linear: 10)", "BM_BrowseHistory/iterations:1", "ratio_text",
                   bench::Goal::atMost, 12),
    bench::counter("duplicate check per job, 10k over 1k", "BM_DuplicateCheck/iterations:1", "ratio_10k_to_1k",
                   bench::Goal::atMost, 2),
    bench::counter("archive export per job, 10k over 1k", "BM_ArchiveRoundTrip/iterations:1", "ratio_export",
                   bench::Goal::atMost, 2),
    bench::counter("archive encode per job, 10k over 1k", "BM_ArchiveRoundTrip/iterations:1", "ratio_encode",
                   bench::Goal::atMost, 2),
    bench::counter("archive decode per job, 10k over 1k", "BM_ArchiveRoundTrip/iterations:1", "ratio_decode",
                   bench::Goal::atMost, 2),
    bench::counter("archive import per job, 10k over 1k", "BM_ArchiveRoundTrip/iterations:1", "ratio_import",
                   bench::Goal::atMost, 2),
    bench::counter("archive reimport per job, 10k over 1k", "BM_ArchiveRoundTrip/iterations:1", "ratio_reimport",
                   bench::Goal::atMost, 2),
};

}  // namespace
}  // namespace palomir
