// A Letter sheet at 720 dpi rendered to 16-bit grey as a digital negative (grey conversion,
// inversion and a curve) with 1, 4 and 8 placed 4,000 × 3,000 sources, each scaled down into
// its frame; the sources are 16-bit RGB strip TIFFs, 16-bit RGB tiled TIFFs or 8-bit JPEGs.
// The source cache is warmed first, as the layout window's is. Each render runs in a fresh
// process of this program (three times, the median kept), so no case inherits the heap of
// another. Reported:
//   peak_ratio   peak anonymous resident memory of the render above the level before it,
//                over the output bitmap's bytes plus two bands' bytes (a band: the rows of
//                16-bit RGBA the exporter computes at once, 64 MiB at this width);
//   growth       the 8-image peak less the 1-image peak, over the same (memory must not
//                grow with the images);
//   time_vs_vips render time over a plain libvips pipeline doing the same work (open with
//                random access, Rec. 709 grey, invert, Lanczos-3 resize, inserted into a
//                white 16-bit canvas as one lazy composite, written to memory), in the same
//                process after the render.
// The sheet save (writeSheetFile, a 16-bit grey TIFF) of 8 images, streamed band by band,
// against the same sheet rendered whole and then written (the unstreamed save), in fresh
// processes taken in turns, five pairs: the streamed save's peak anonymous memory in bands
// (median), its time over the unstreamed one's (median of the pairs' ratios), and the two
// files' pixels byte for byte.
// And the empty page: the renderer against the plain pipeline's white canvas.
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
#include "bench/process_memory.h"
#include "bench/sheet_bench_document.h"
#include "bench/statistics.h"
#include "bench/temporary_folder.h"
#include "platform/graphics/image.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/graphics/test_support/pixel_bytes.h"
#include "printlayout/printing/sheet_file_writing.h"
#include "sheet/sheet_renderer.h"

namespace {

using namespace palomir;
namespace fs = std::filesystem;

// Memory as the application has it: one allocator arena, libvips' workers capped.
const bool processConfigured = (configureProcessMemory(), true);

constexpr int kMaxImages = bench::kSheetMaxImages;
const char* const* const kKinds = bench::kSheetSourceKinds;

// A case run in a child process reads the sources its parent made, in the parent's folder
// (PALOMIR_SHEET_BENCH_FOLDER): a child leaves through _Exit, which would leave a folder of
// its own behind.
const fs::path& folder() {
    static const fs::path path = [] {
        const char* parent = std::getenv("PALOMIR_SHEET_BENCH_FOLDER");
        return parent ? fs::path(parent) : bench::temporaryFolder();
    }();
    return path;
}

// The command that runs this program as a child for one case.
std::string childCommand(const std::string& assignment) {
    return "PALOMIR_SHEET_BENCH_FOLDER='" + folder().string() + "' " + assignment + " " +
           fs::read_symlink("/proc/self/exe").string();
}

fs::path source(int kind, int index) { return bench::sheetSource(folder(), kind, index); }

SheetDocument document(int kind, int count) { return bench::sheetDocument(folder(), kind, count); }

// The anonymous resident memory (what the render allocates; the kernel's high-water mark
// would also count source files libvips maps, which are reclaimable at any time), sampled
// every millisecond while the render runs.
class AnonymousPeak {
public:
    AnonymousPeak()
        : peak_(bench::statusKiB("RssAnon:")), sampler_([this] {
              while (!stop_.load()) {
                  peak_.store(std::max(peak_.load(), bench::statusKiB("RssAnon:")));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    long finish() {
        stop_.store(true);
        sampler_.join();
        return std::max(peak_.load(), bench::statusKiB("RssAnon:"));
    }

private:
    std::atomic<long> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// The same work straight through libvips.
void plainPipeline(const SheetDocument& d, int width, int height) {
    vips::VImage canvas = (vips::VImage::black(width, height) + 65535).cast(VIPS_FORMAT_USHORT);
    const double s = 10;
    for (const PlacedImage& p : d.images) {
        vips::VImage in = ImageFile::open(p.sourceURL.path())->load(vips::VImage::option());
        vips::VImage grey = in.recomb(vips::VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722));
        if (in.format() == VIPS_FORMAT_UCHAR) grey = grey * 257;
        vips::VImage negative = grey.linear(-1.0, 65535.0).cast(VIPS_FORMAT_USHORT);
        const double k = std::min(p.frame.width * s / in.width(), p.frame.height * s / in.height());
        vips::VImage scaled = negative.resize(k, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
        const int x = static_cast<int>(std::lround(p.frame.x * s));
        const int y = height - static_cast<int>(std::lround(p.frame.y * s)) - scaled.height();
        canvas = canvas.insert(scaled, x, y);
    }
    std::size_t size = 0;
    void* pixels = canvas.write_to_memory(&size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
}

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A case asked for by the parent run (PALOMIR_SHEET_RENDER_CASE=kind:count): one render in
// this fresh process, its figures printed as "peak_MiB render_s plain_s", then exit.
[[maybe_unused]] const bool kIsCase = [] {
    const char* caseText = std::getenv("PALOMIR_SHEET_RENDER_CASE");
    if (!caseText) return false;
    int kind = 0, count = 0;
    if (std::sscanf(caseText, "%d:%d", &kind, &count) != 2) std::_Exit(2);
    const SheetDocument d = document(kind, count);
    auto cache = std::make_shared<SourceImageCache>(1600);
    for (const PlacedImage& p : d.images) cache->entry(p.sourceURL.path());
    SheetRenderer renderer(cache);
    const PagePixels page = pagePixels(d.layout, 720);
    const long before = bench::statusKiB("RssAnon:");
    AnonymousPeak anonymous;
    auto start = std::chrono::steady_clock::now();
    auto bitmap = renderer.renderFinalSheet(d, 16, std::nullopt, {}, 720);
    const double render = seconds(start);
    const long peak = anonymous.finish();
    if (!bitmap) std::_Exit(3);
    bitmap.reset();
    start = std::chrono::steady_clock::now();
    plainPipeline(d, page.width, page.height);
    const double plain = seconds(start);
    std::printf("%.3f %.4f %.4f\n", (peak - before) / 1024.0, render, plain);
    std::fflush(stdout);
    std::_Exit(0);
}();

// A save asked for by the parent run (PALOMIR_SHEET_SAVE_CASE=kind:count:streamed:OUT): one
// save in this fresh process, its figures printed as "peak_MiB seconds", then exit.
[[maybe_unused]] const bool kIsSaveCase = [] {
    const char* caseText = std::getenv("PALOMIR_SHEET_SAVE_CASE");
    if (!caseText) return false;
    int kind = 0, count = 0, streamed = 0, consumed = 0;
    if (std::sscanf(caseText, "%d:%d:%d:%n", &kind, &count, &streamed, &consumed) != 3 || consumed == 0) std::_Exit(2);
    const fs::path out = caseText + consumed;
    const SheetDocument d = document(kind, count);
    auto cache = std::make_shared<SourceImageCache>(1600);
    for (const PlacedImage& p : d.images) cache->entry(p.sourceURL.path());
    SheetRenderer renderer(cache);
    const long before = bench::statusKiB("RssAnon:");
    AnonymousPeak anonymous;
    const auto start = std::chrono::steady_clock::now();
    bool written = false;
    if (streamed) {
        written = writeSheetFile(
            renderer, d, [](std::string_view, double) {}, out, SheetFileFormat::tiff16, std::nullopt);
    } else if (auto bitmap = renderer.renderFinalSheet(d, 16, std::nullopt, {}, 720)) {
        writeSheetBitmap(std::move(*bitmap), out, SheetFileFormat::tiff16);
        written = true;
    }
    const double elapsed = seconds(start);
    const long peak = anonymous.finish();
    if (!written) std::_Exit(3);
    std::printf("%.3f %.4f\n", (peak - before) / 1024.0, elapsed);
    std::fflush(stdout);
    std::_Exit(0);
}();

struct CaseFigures {
    double peakMiB = 0, render = 0, plain = 0;
};

CaseFigures runCase(int kind, int count) {
    for (int i = 0; i < count; ++i) source(kind, i);
    std::vector<double> peaks, times, ratios;
    for (int run = 0; run < 3; ++run) {
        const std::string command =
            childCommand("PALOMIR_SHEET_RENDER_CASE=" + std::to_string(kind) + ":" + std::to_string(count));
        std::FILE* child = popen(command.c_str(), "r");
        CaseFigures f;
        const bool read = child && std::fscanf(child, "%lf %lf %lf", &f.peakMiB, &f.render, &f.plain) == 3;
        const int status = child ? pclose(child) : -1;
        if (!read || status != 0) return {};
        peaks.push_back(f.peakMiB);
        times.push_back(f.render);
        ratios.push_back(f.render / f.plain);
    }
    return {bench::median(peaks), bench::median(times), bench::median(times) / bench::median(ratios)};
}

std::map<int, double>& onePeaks() {
    static std::map<int, double> values;
    return values;
}

void BM_SheetRender(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    const PagePixels page = pagePixels(SheetLayout{}, 720);
    const double bandBytes =
        static_cast<double>(NegativeExporter::grayBandRows(page.width, page.height, 16)) * page.width * 8;
    const double budgetMiB = (static_cast<double>(page.width) * page.height * 2 + 2 * bandBytes) / 1048576;
    CaseFigures figures;
    for (auto _ : state) {
        figures = runCase(kind, count);
        state.SetIterationTime(figures.render);
    }
    if (!(figures.plain > 0)) {
        state.SkipWithError("a render case failed");
        return;
    }
    const std::string name = std::string("sheet of ") + std::to_string(count) + " " + kKinds[kind];
    const double ratio = figures.peakMiB / budgetMiB;
    state.counters["peak_MiB"] = figures.peakMiB;
    state.counters["peak_ratio"] = ratio;
    state.counters["time_vs_vips"] = figures.render / figures.plain;
    bench::expectAtMost(name + ": peak / (output + 2 bands)", ratio, 1.5);
    bench::expectAtMost(name + ": time / plain libvips", figures.render / figures.plain, 1.5);
    if (count == 1) onePeaks()[kind] = figures.peakMiB;
    if (count == kMaxImages && onePeaks().count(kind)) {
        const double growth = (figures.peakMiB - onePeaks()[kind]) / budgetMiB;
        state.counters["growth"] = growth;
        bench::expectAtMost(std::string("sheet of ") + kKinds[kind] + ": 8-image peak - 1-image, / budget", growth,
                            0.5);
    }
}
BENCHMARK(BM_SheetRender)
    ->ArgsProduct({{0, 1, 2}, {1, 4, kMaxImages}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool saveOnce(int kind, int count, bool streamed, const fs::path& out, double& peakMiB, double& time) {
    const std::string command = childCommand("PALOMIR_SHEET_SAVE_CASE=" + std::to_string(kind) + ":" +
                                             std::to_string(count) + ":" + (streamed ? "1:" : "0:") + out.string());
    std::FILE* child = popen(command.c_str(), "r");
    const bool read = child && std::fscanf(child, "%lf %lf", &peakMiB, &time) == 2;
    const int status = child ? pclose(child) : -1;
    return read && status == 0;
}

// The pixels of an image file as the tests compare them; empty when it cannot be decoded.
std::string pixelBytesOrEmpty(const fs::path& path) {
    try {
        return testing::pixelBytes(path);
    } catch (const std::exception&) {
        vips_error_clear();
        return "";
    }
}

void BM_SheetSaveStreamed(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0)), count = kMaxImages;
    for (int i = 0; i < count; ++i) source(kind, i);
    const PagePixels page = pagePixels(SheetLayout{}, 720);
    const double bandMiB =
        static_cast<double>(NegativeExporter::grayBandRows(page.width, page.height, 16)) * page.width * 8 / 1048576;
    const fs::path streamedOut = folder() / "save-streamed.tif", wholeOut = folder() / "save-whole.tif";
    std::vector<double> peaks, wholePeaks, ratios, times;
    bool identical = false;
    for (auto _ : state) {
        // A warm-up pair first: the page cache then holds the sources for both.
        for (int pair = 0; pair <= 5; ++pair) {
            double streamedPeak = 0, streamedTime = 0, wholePeak = 0, wholeTime = 0;
            if (!saveOnce(kind, count, true, streamedOut, streamedPeak, streamedTime) ||
                !saveOnce(kind, count, false, wholeOut, wholePeak, wholeTime))
                return state.SkipWithError("a save failed");
            if (pair == 0) {
                const std::string streamedPixels = pixelBytesOrEmpty(streamedOut);
                identical = !streamedPixels.empty() && streamedPixels == pixelBytesOrEmpty(wholeOut);
                continue;
            }
            peaks.push_back(streamedPeak / bandMiB);
            wholePeaks.push_back(wholePeak);
            ratios.push_back(streamedTime / wholeTime);
            times.push_back(streamedTime);
        }
        state.SetIterationTime(bench::median(times));
    }
    std::error_code ignored;
    fs::remove(streamedOut, ignored);
    fs::remove(wholeOut, ignored);
    const std::string name = std::string("save of 8 ") + kKinds[kind];
    state.counters["peak_bands"] = bench::median(peaks);
    state.counters["peak_MiB"] = bench::median(peaks) * bandMiB;
    state.counters["whole_peak_MiB"] = bench::median(wholePeaks);
    state.counters["time_vs_whole"] = bench::median(ratios);
    bench::expectMedianAtMost(name + ", streamed: peak in bands", peaks, 1.5);
    bench::expectMedianAtMost(name + ": streamed time / unstreamed", ratios, 1.1);
    bench::expectAtLeast(name + ": the same pixels (1 = byte for byte)", identical ? 1 : 0, 1);
}
BENCHMARK(BM_SheetSaveStreamed)
    ->Arg(bench::stripTIFF)
    ->Arg(bench::tiledTIFF)
    ->Arg(bench::jpeg)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The empty Letter page at 720 dpi: the whole render against the plain pipeline's canvas.
void BM_EmptySheet(benchmark::State& state) {
    auto cache = std::make_shared<SourceImageCache>(1600);
    SheetRenderer renderer(cache);
    SheetDocument d;
    d.layout.outputMode = SheetOutputMode::negativeFilm;
    for (auto _ : state) benchmark::DoNotOptimize(renderer.renderFinalSheet(d, 16, std::nullopt, {}, 720));
}
BENCHMARK(BM_EmptySheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptySheetPlainVips(benchmark::State& state) {
    ensureImagingStarted();
    const PagePixels page = pagePixels(SheetLayout{}, 720);
    for (auto _ : state) plainPipeline(SheetDocument{}, page.width, page.height);
}
BENCHMARK(BM_EmptySheetPlainVips)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("empty sheet over the plain pipeline", "BM_EmptySheet/real_time",
                     "BM_EmptySheetPlainVips/real_time", bench::Goal::atMost, 2),
};

}  // namespace
