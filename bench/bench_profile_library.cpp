// The profile library's folder scan over 50 and 500 mixed documents (linear reads, an
// n log n sort), a toning profile's K-curve summary read from the cache (its stat
// included) against its first read and decode, and the curve thumbnail's paint with 10
// channels of 256 values against one (linear in the channels, at most 12 times).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/statistics.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/library/curve_preview_thumb_view.h"
#include "profiles/ui/library/profile_library_entries.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/vdn_process_file.h"

namespace palomir {
namespace {

// Samples a power curve at 256 points and rounds to whole numbers, so index 0 gives 0 and index
// 255 gives `top` itself. ramp(40000, 1.2) therefore runs from 0 to 40000; a larger `bend` holds
// the lower part down.
std::vector<double> ramp(double top, double bend) {
    std::vector<double> values(256);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::round(top * std::pow(i / 255.0, bend));
    return values;
}

// A third each: quad toner presets with 8 × 256 curves, components, linearization processes.
void writeMixedFolder(const std::filesystem::path& folder, int count) {
    // The index picks the document type, so 50 files split 17, 17 and 16, and 500 split 167, 167
    // and 166. The mix stays practically the same at both sizes, which lets the two scan times be
    // compared as a ratio.
    for (int i = 0; i < count; ++i) {
        const std::string name = "Doc " + std::to_string(i);
        switch (i % 3) {
        case 0: {
            VarnelChromeProfile vcp;
            vcp.profileName = name;
            // Only multiples of three reach this case, and they alternate between even and odd: 0
            // gives PRO-1000, 3 gives P900, 6 gives PRO-1000 again.
            vcp.printer = i % 2 ? "P900" : "PRO-1000";
            vcp.curveName = name + " curve";
            vcp.kind = VarnelChromeProfile::Kind::quad;
            vcp.inkList = std::vector<std::string>{"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
            vcp.quadCurves = std::vector<std::vector<double>>(8, ramp(40000, 1.2));
            vcp.correctionCurve = ramp(1, 1);
            writeFileAtomically(folder / (name + ".vcp"), *vcp.jsonData());
            break;
        }
        case 1: {
            PLMInkComponent component;
            component.inkList = {"# K Curve", "# LK Curve"};
            component.quad = QuadCurveSet{ramp(30000, 1.5), ramp(20000, 0.8)};
            // 21 steps fall from 95 by 4 each, ending at 15.
            for (int step = 0; step < 21; ++step) component.lab.push_back({95.0 - step * 4, 0.5, 1.5});
            writeFileAtomically(folder / (name + ".plmc"), *encode(component, JsonLayout::compact));
            break;
        }
        default: {
            VDNProcessFile vdn;
            vdn.processName = name;
            vdn.printer = "P900";
            vdn.correctionCurveType = "positive";
            for (int step = 0; step < 21; ++step) vdn.originalMeasurements.emplace_back(95.0 - step * 4, 0.5, 1.5);
            vdn.correctionCurveArray = ramp(1, 1);
            writeFileAtomically(folder / (name + ".vdn"), *vdn.jsonData());
        }
        }
    }
}

// Writes the documents before the timed loop, so only the scan is measured. One entries object is
// reloaded throughout, so from the second iteration on it already holds the rows of the previous
// scan.
void BM_ReloadEntries(benchmark::State& state) {
    testing::TempHome home;
    const auto folder = *profilesFolderURL();
    const int count = static_cast<int>(state.range(0));
    writeMixedFolder(folder, count);
    ProfileLibraryEntries entries;
    for (auto _ : state) {
        entries.reload(folder);
        benchmark::DoNotOptimize(entries.rows().data());
    }
    // A scan that skipped documents would look faster than it is, so too few rows turn the run
    // into an error instead of a time.
    if (entries.rows().size() < static_cast<std::size_t>(count)) state.SkipWithError("the scan left documents out");
    state.counters["files"] = count;
}
BENCHMARK(BM_ReloadEntries)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The constant is never read; it is there so that its initializer calls timeRatio. Both names must
// match what Arg() produces. Ten times the files makes linear work 10 times longer, while an n log
// n sort alone would grow by 10 × ln 500 / ln 50, about 15.9, so a limit of 12 holds only while
// the linear reads dominate.
[[maybe_unused]] const auto reloadScales = bench::timeRatio("reload 500 files / 50 files", "BM_ReloadEntries/500",
                                                            "BM_ReloadEntries/50", bench::Goal::atMost, 12);

// A version-3 toning profile of four components over eight channels, with the measured
// samples such a file carries beside them.
std::string v3Profile() {
    // Builds the JSON by hand from the inside out: values into channels, channels into components.
    // That makes 4 × 8 × 256 = 8,192 curve values, with the components' tops at 50000, 45000,
    // 40000 and 35000.
    std::string components;
    for (int c = 0; c < 4; ++c) {
        std::string channels;
        for (int ch = 0; ch < 8; ++ch) {
            std::string values;
            // An empty string marks the first value, which gets no comma before it; the channels
            // below use the same test.
            for (double v : ramp(50000 - 5000 * c, 1 + 0.1 * ch))
                values += (values.empty() ? "" : ",") + std::to_string(v);
            channels += (channels.empty() ? "[" : ",[") + values + "]";
        }
        components +=
            std::string(c ? "," : "") + R"({"name":"C)" + std::to_string(c) + R"(","channels":[)" + channels + "]}";
    }
    // The 2,000 samples run from 95 down to 15.04, each with four equal shares that add up to 1.
    // The explicit std::string is needed because the conditional yields a plain pointer, to which
    // a literal cannot be added.
    std::string samples;
    for (int i = 0; i < 2000; ++i)
        samples += (i ? "," : "") + std::string("[") + std::to_string(95 - i * 0.04) + ",0.5,1.25,0.25,0.25,0.25,0.25]";
    return R"({"version":3,"profileName":"Warm","inkList":["K","C","M","Y","LC","LM","LK","LLK"],"inkComponents":[)" +
           components + R"(],"mixedSamples":[)" + samples + "]}";
}

// Zeros double as the failure result: previewTimes returns them when the cache did not behave, and
// BM_PlmPreview tests `hit` for it.
struct PreviewTimes {
    double first = 0, hit = 0;
};

// Median seconds of one first read (a fresh cache) and of one cache hit.
PreviewTimes previewTimes(const std::filesystem::path& file) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> first, hit;
    for (int run = 0; run < 15; ++run) {
        // A new object in each run starts with no summary cached, so the first call below has to
        // read and decode the file.
        ProfileLibraryEntries entries;
        auto t0 = Clock::now();
        auto preview = entries.plmPreview(file);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(preview);
        first.push_back(std::chrono::duration<double>(t1 - t0).count());
        // A single hit may be too short for the clock, so 200 are timed together and the total is
        // divided by 200.
        constexpr int hits = 200;
        t0 = Clock::now();
        for (int i = 0; i < hits; ++i) {
            auto again = entries.plmPreview(file);
            benchmark::DoNotOptimize(again);
        }
        t1 = Clock::now();
        hit.push_back(std::chrono::duration<double>(t1 - t0).count() / hits);
        // Exactly one read must have happened over the 201 calls. Otherwise the "hits" included
        // reads of the file, and the whole measurement is dropped.
        if (entries.previewReads() != 1) return {};
    }
    return {bench::median(first), bench::median(hit)};
}

void BM_PlmPreview(benchmark::State& state) {
    testing::TempDir dir;
    const auto file = dir / "Warm.plm";
    writeFileAtomically(file, v3Profile());
    PreviewTimes times;
    for (auto _ : state) times = previewTimes(file);
    // Leaving here also keeps the divisions below from dividing by zero.
    if (times.hit <= 0) {
        state.SkipWithError("the cache read the file again");
        return;
    }
    state.counters["first_read_us"] = times.first * 1e6;
    state.counters["cache_hit_us"] = times.hit * 1e6;
    state.counters["first_over_hit"] = times.first / times.hit;
    // With a first read of 500 µs, for example, a hit may take at most 10 µs.
    bench::expectAtLeast("K-curve summary: first read / cache hit", times.first / times.hit, 50);
}
// One iteration is enough because previewTimes repeats the measurement 15 times itself; the result
// is in the counters, not in the reported time.
BENCHMARK(BM_PlmPreview)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThumbPaint(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    CurvePreviewThumbView view;
    // Curves and ink names are added in step, so that index c means the same channel in both
    // lists. The tops fall as 60000, 30000, 20000 and so on, which gives each channel a different
    // curve.
    for (int c = 0; c < state.range(0); ++c) {
        view.quad.push_back(ramp(60000.0 / (c + 1), 1 + 0.1 * c));
        view.quadInks.push_back(c == 0 ? "# K Curve" : "# C Curve");
    }
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing the image gives each paint the same background. The fill and the painter's
        // set-up are timed too; as a fixed cost in both cases they pull the ratio of 10 channels
        // to 1 below 10.
        image.fill(Qt::white);
        QPainter painter(&image);
        view.draw(painter, QSizeF(320, 200));
        // Ends painting before the pixels are looked at.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ThumbPaint)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Ten channels against one would give 10 if the paint were purely linear, so 12 leaves a fifth for
// noise.
[[maybe_unused]] const auto thumbScales = bench::timeRatio("curve thumbnail paint, 10 channels / 1", "BM_ThumbPaint/10",
                                                           "BM_ThumbPaint/1", bench::Goal::atMost, 12);

}  // namespace
}  // namespace palomir
