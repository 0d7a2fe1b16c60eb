// What a thumbnail costs beside decoding its file, for the documents the preview meets most:
// a 12-channel .quad and version 3 profiles of 1,500 and 20,000 samples. The numbers that
// matter are ratios, reported as counters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "preview/ql_document.h"
#include "preview/ql_page.h"

#ifndef PALOMIR_PREVIEW_WITHOUT_UI
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include "preview/ui/preview_view_controller.h"
#include "preview/ui/thumbnail.h"
#endif

namespace {

using namespace palomir;

#ifndef PALOMIR_PREVIEW_WITHOUT_UI
// The function-local static builds the application on the first call, and later calls find it
// ready. Benchmarks that render call this before their timed loop; the decode-only ones do not
// need it. The object is never deleted, so it lasts until the process ends.
void ensureApplication() {
    // The platform variable is set before the constructor runs because Qt picks its platform
    // plugin there. The last argument, 1, replaces a value already in the environment.
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these are static, not locals of the lambda.
        static int argc = 1;
        static char name[] = "bench_preview";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

#endif

// Names and curves are gathered in two strings because the first line must list every channel
// before any curve appears. Past 12 channels the names repeat.
std::string quadText(int channels) {
    static const char* names[] = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "OR", "GR", "V", "MK"};
    std::string header = "## QuadToneRIP ";
    std::string body;
    for (int c = 0; c < channels; ++c) {
        header += std::string(c ? "," : "") + names[c % 12];
        body += std::string("# ") + names[c % 12] + " curve\n";
        // Each channel is steeper and lower than the one before, so no two curves are alike. The
        // last value is 65535 for channel 0, 62258 for channel 1 (times 0.95) and 29490 for
        // channel 11 (times 0.45).
        for (int i = 0; i < 256; ++i)
            body +=
                std::to_string(static_cast<int>(65535.0 * std::pow(i / 255.0, 1.0 + c * 0.1) * (1 - c * 0.05))) + "\n";
    }
    return header + "\n# generated\n" + body;
}

// A version 3 profile in the application's pretty form (indented JSON).
std::string profileText(int samples) {
    // ordered_json writes keys in the order they are added; plain json would sort them.
    nlohmann::ordered_json doc;
    doc["version"] = 3;
    doc["profileName"] = "Bench";
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < samples; ++i) {
        // t stops short of 1: with 1,500 samples the last L is about 99.93. Both sizes trace the
        // same curve, only more densely.
        const double t = static_cast<double>(i) / samples;
        list.push_back({{"L", 100 * t}, {"a", 8 * std::sin(40 * t)}, {"b", 20 * std::cos(30 * t)}});
    }
    doc["samples"] = list;
    // The inner double braces make each entry an object with one key. With one pair fewer, an
    // entry would become an array of two strings.
    doc["inkComponents"] = nlohmann::ordered_json::array({{{"name", "K"}}, {{"name", "KC"}}, {{"name", "KM"}}});
    // With indentation each sample takes five lines, so decoding also pays for the white space.
    return doc.dump(2);
}

// DoNotOptimize keeps the compiler from dropping a result that nobody reads.
void decode(const std::string& bytes, const char* name) { benchmark::DoNotOptimize(QLDocument::decode(bytes, name)); }

void BM_DecodeProfile(benchmark::State& state) {
    const std::string text = profileText(static_cast<int>(state.range(0)));
    for (auto _ : state) decode(text, "bench.plm");
    // With throughput reported, a decoder that grows linearly shows about the same bytes per
    // second for both sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeProfile)->Arg(1500)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DecodeQuad(benchmark::State& state) {
    const std::string text = quadText(12);
    for (auto _ : state) decode(text, "bench.quad");
}
BENCHMARK(BM_DecodeQuad)->Unit(benchmark::kMicrosecond);

#ifndef PALOMIR_PREVIEW_WITHOUT_UI
// Runs the whole way from bytes to PNG with a fresh controller each time, so nothing in the
// controller carries over between runs. Decoding is included, which is why the ratios subtract it
// to get the rendering share.
void thumbnail(const std::string& bytes, const char* name) {
    PreviewViewController controller;
    controller.loadView();
    controller.installPage(makePageView(QLDocument::decode(bytes, name)));
    benchmark::DoNotOptimize(encodePNG(renderThumbnail(controller, 256)).size());
}

struct Costs {
    double decode = 0;
    double thumbnail = 0;
};

// A braced list is evaluated left to right, so all decode runs finish before the first thumbnail
// run.
Costs measure(const std::string& bytes, const char* name, int runs) {
    return {bench::medianSeconds([&] { decode(bytes, name); }, runs),
            bench::medianSeconds([&] { thumbnail(bytes, name); }, runs)};
}

void BM_PreviewCostRatios(benchmark::State& state) {
    ensureApplication();
    const std::string quad = quadText(12);
    const std::string small = profileText(1500);
    const std::string large = profileText(20000);
    Costs q, s, l;
    for (auto _ : state) {
        q = measure(quad, "bench.quad", 15);
        s = measure(small, "small.plm", 15);
        l = measure(large, "large.plm", 7);
    }
    // Noise can make the difference zero or negative, so the divisor is held at a nanosecond or
    // more. For example, 5 ms less 2 ms leaves 3 ms of rendering; if the large profile also leaves
    // 3 ms, the ratio is 1.
    const double renderSmall = std::max(1e-9, s.thumbnail - s.decode);
    const double renderLarge = std::max(0.0, l.thumbnail - l.decode);
    state.counters["quad12_thumb_over_decode"] = q.thumbnail / q.decode;    // at most 50
    state.counters["v3_20000_thumb_over_decode"] = l.thumbnail / l.decode;  // at most 1.5
    state.counters["render_20000_over_1500"] = renderLarge / renderSmall;   // at most 1.5
    state.counters["decode_20000_over_1500"] = l.decode / s.decode;         // at most 16 (linear: 13)
}
// One iteration is enough because measure repeats the work itself. It also adds "/iterations:1" to
// the name, which the bars below must match.
BENCHMARK(BM_PreviewCostRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThumbnailQuad(benchmark::State& state) {
    ensureApplication();
    const std::string text = quadText(12);
    for (auto _ : state) thumbnail(text, "bench.quad");
}
BENCHMARK(BM_ThumbnailQuad)->Unit(benchmark::kMillisecond);
#endif

// The benchmark and counter names here are plain strings, so renaming either above means changing
// it here too. The limits repeat those noted beside the counters.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("12-channel .quad, thumbnail over decode", "BM_PreviewCostRatios/iterations:1",
                   "quad12_thumb_over_decode", bench::Goal::atMost, 50),
    bench::counter("20,000-sample profile, thumbnail over decode", "BM_PreviewCostRatios/iterations:1",
                   "v3_20000_thumb_over_decode", bench::Goal::atMost, 1.5),
    bench::counter("profile render, 20,000 samples over 1,500", "BM_PreviewCostRatios/iterations:1",
                   "render_20000_over_1500", bench::Goal::atMost, 1.5),
    bench::counter("profile decode, 20,000 samples over 1,500 (linear: 13)", "BM_PreviewCostRatios/iterations:1",
                   "decode_20000_over_1500", bench::Goal::atMost, 16),
};

}  // namespace
