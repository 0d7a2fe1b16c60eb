// A Letter sheet at 720 dpi rendered to 16-bit grey as a digital negative (grey conversion,
// inversion and a curve) with 1, 4 and 8 placed 4,000 × 3,000 16-bit RGB TIFFs, each
// scaled down into its frame; the source cache is warmed first, as the layout window's is.
// Reported as ratios:
//   peak_ratio     peak anonymous resident memory of a render above the level before it,
//                  over the output bitmap's bytes plus one band's bytes (hwm_ratio: the same
//                  from the kernel's high-water mark, mapped source files included);
//   peak_vs_one    that peak over the peak with one image (memory must not grow with images);
//   time_vs_vips   render time over a plain libvips pipeline doing the same work (open,
//                  Rec. 709 grey, invert, Lanczos-3 resize, insert into a white 16-bit
//                  canvas, write to memory) with the same thread count.
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "sheet/sheet_renderer.h"

namespace {

using namespace palomir;
namespace fs = std::filesystem;

constexpr int kSourceWidth = 4000, kSourceHeight = 3000;

const fs::path& folder() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / "palomir-bench-sheet";
        fs::create_directories(p);
        return p;
    }();
    return path;
}

fs::path source(int index) {
    const fs::path path = folder() / ("source-" + std::to_string(index) + ".tif");
    if (!fs::exists(path)) {
        ensureImagingStarted();
        vips::VImage xy = vips::VImage::xyz(kSourceWidth, kSourceHeight);
        vips::VImage r = (xy[0] * (7 + index)) % 65536, g = (xy[1] * 11) % 65536, b = (xy[0] + xy[1] * 3) % 65536;
        vips::VImage rgb = vips::VImage::bandjoin({r, g, b})
                               .cast(VIPS_FORMAT_USHORT)
                               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
        rgb.write_to_file(path.c_str());
    }
    return path;
}

// Frames two across and four down on a Letter page, each asking for a downscale.
std::vector<RectD> frames(int count) {
    std::vector<RectD> result;
    for (int i = 0; i < count; ++i) {
        const int column = i % 2, row = i / 2;
        result.push_back({24 + column * 288.0, 600 - row * 190.0, 276, 180});
    }
    return result;
}

SheetDocument document(int count) {
    SheetDocument d;
    d.layout.outputMode = SheetOutputMode::negativeFilm;
    TileProfile profile;
    profile.name = "Bench";
    for (int i = 0; i < 21; ++i) profile.curve.push_back(100.0 * std::pow(i / 20.0, 1.3));
    d.defaultProfile = profile;
    const auto boxes = frames(count);
    for (int i = 0; i < count; ++i) {
        PlacedImage p;
        p.id = Uuid::random();
        p.sourceURL = URL::fileURL(source(i));
        p.frame = boxes[i];
        d.images.push_back(p);
    }
    return d;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The kernel's high-water mark counts file pages that libvips maps while it reads a TIFF
// (about one source file per image, reclaimable at any time). The anonymous part, what the
// render itself allocates, is sampled every millisecond while the render runs.
class AnonymousPeak {
public:
    AnonymousPeak()
        : peak_(statusKiB("RssAnon")), sampler_([this] {
              while (!stop_.load()) {
                  peak_.store(std::max(peak_.load(), statusKiB("RssAnon")));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    long finish() {
        stop_.store(true);
        sampler_.join();
        return std::max(peak_.load(), statusKiB("RssAnon"));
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
        vips::VImage in = vips::VImage::new_from_file(p.sourceURL.path().c_str());
        vips::VImage grey = in.recomb(vips::VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722));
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

std::map<int, double>& peaks() {
    static std::map<int, double> values;
    return values;
}

void BM_SheetRender(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const SheetDocument d = document(count);
    auto cache = std::make_shared<SourceImageCache>(1600);
    for (const PlacedImage& p : d.images) cache->entry(p.sourceURL.path());
    SheetRenderer renderer(cache);
    const PagePixels page = pagePixels(d.layout, 720);
    const double outputBytes = static_cast<double>(page.width) * page.height * 2;
    const double bandBytes =
        static_cast<double>(NegativeExporter::grayBandRows(page.width, page.height, 16)) * page.width * 8;
    double peakMiB = 0, anonymousMiB = 0, renderSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const long before = statusKiB("VmRSS"), anonymousBefore = statusKiB("RssAnon");
        resetPeak();
        AnonymousPeak anonymous;
        auto start = std::chrono::steady_clock::now();
        auto bitmap = renderer.renderFinalSheet(d, 16, std::nullopt, {}, 720);
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long peak = statusKiB("VmHWM");
        const long anonymousPeak = anonymous.finish();
        if (!bitmap) state.SkipWithError("render failed");
        bitmap.reset();
        peakMiB = std::max(peakMiB, (peak - before) / 1024.0);
        anonymousMiB = std::max(anonymousMiB, (anonymousPeak - anonymousBefore) / 1024.0);

        start = std::chrono::steady_clock::now();
        plainPipeline(d, page.width, page.height);
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    peaks()[count] = anonymousMiB;
    state.counters["hwm_MiB"] = peakMiB;
    state.counters["hwm_ratio"] = peakMiB * 1048576 / (outputBytes + bandBytes);
    state.counters["anon_MiB"] = anonymousMiB;
    state.counters["peak_ratio"] = anonymousMiB * 1048576 / (outputBytes + bandBytes);
    if (peaks().count(1)) state.counters["peak_vs_one"] = anonymousMiB / peaks()[1];
    state.counters["time_vs_vips"] = plainSeconds > 0 ? renderSeconds / plainSeconds : 0;
}
BENCHMARK(BM_SheetRender)->Arg(1)->Arg(4)->Arg(8)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
