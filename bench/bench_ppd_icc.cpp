// What the print layout asks of printer PPDs and ICC profiles on every refresh and keystroke.
// Judged by ratios: parsing a PPD grows linearly with its size, a cached colour-mode answer
// costs next to nothing beside the first one, filtering profiles grows linearly with the
// catalogue, and the picker's keys made once beat making them on every keystroke.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/statistics.h"

#include "bench/bars.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "printlayout/ticket/icc_profile_catalog.h"
#include "store/media_preset_capture.h"

namespace palomir {
namespace {

// About 100 KB per unit: option blocks, media types and a few colour models, as the large
// drivers write them.
std::string largePpd(int units) {
    std::string ppd = "*PPD-Adobe: \"4.3\"\n*DefaultColorModel: Gray\n";
    ppd += "*OpenUI *ColorModel/Color Mode: PickOne\n";
    // The search for 16 covers the whole name and label, so only "Gray16/Gray 16" is written with
    // 16 bits per colour; the other four models get 8.
    for (const char* model : {"Gray/Grayscale", "Gray16/Gray 16", "RGB/Colour", "QTCAL/Calibration", "ABW/Advanced"})
        ppd += std::string("*ColorModel ") + model + ": \"<</cupsBitsPerColor " +
               (std::string(model).find("16") != std::string::npos ? "16" : "8") + ">>setpagedevice\"\n";
    ppd += "*CloseUI: *ColorModel\n";
    // The size is tested before a whole block is added, so the text ends slightly past its target:
    // just over 100,000 bytes for 1 unit and just over 1,000,000 for 10. The two sizes therefore
    // stay very close to ten to one, which the linearity bar relies on.
    int block = 0;
    while (ppd.size() < static_cast<size_t>(units) * 100000) {
        // The option takes the number before the increment and the rest of the turn the one after
        // it: the first turn writes Option0, labelled "Driver Option 1", and Paper1. No option or
        // paper name repeats within a text.
        const std::string option = "Option" + std::to_string(block++);
        ppd += "*OpenUI *" + option + "/Driver Option " + std::to_string(block) + ": PickOne\n";
        ppd += "*Default" + option + ": A\n";
        for (const char* choice : {"A/First", "B/Second", "C/Third"})
            ppd += "*" + option + " " + choice + ": \"<</Setting " + std::to_string(block) + ">>setpagedevice\"\n";
        ppd += "*CloseUI: *" + option + "\n";
        ppd += "*MediaType Paper" + std::to_string(block) + "/Fine Art Paper " + std::to_string(block) + ": \"\"\n";
    }
    return ppd;
}

void BM_ParsePpd(benchmark::State& state) {
    const std::string ppd = largePpd(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto modes = MediaPresetCapture::parseColorModes(ppd);
        auto bitDepth = MediaPresetCapture::parseBitDepthOption(ppd);
        benchmark::DoNotOptimize(modes);
        benchmark::DoNotOptimize(bitDepth);
    }
    // The text is counted once per iteration although two parsers are given it, so the reported
    // rate is that of the pair.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ppd.size()));
}
BENCHMARK(BM_ParsePpd)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The 1 MB and 100 KB parses in turns (the smaller ten times a turn, so both take about as
// long), judged by the median of the turns' ratios.
void BM_ParsePpdScaling(benchmark::State& state) {
    // Both strings must outlive the timing below, because the closures made by parse keep
    // references to them and no copies.
    const std::string large = largePpd(10), small = largePpd(1);
    auto parse = [](const std::string& ppd, int times) {
        return [&ppd, times] {
            for (int i = 0; i < times; ++i) {
                benchmark::DoNotOptimize(MediaPresetCapture::parseColorModes(ppd));
                benchmark::DoNotOptimize(MediaPresetCapture::parseBitDepthOption(ppd));
            }
        };
    };
    std::vector<double> ratios;
    for (auto _ : state) ratios = bench::interleavedRatios(parse(large, 1), parse(small, 10), 15, 3);
    // A turn sets one large parse against ten small ones, so linear growth gives a raw ratio near
    // 1. Scaling by ten gives the cost per parse: a raw 1.1 becomes 11 and passes, while anything
    // above 1.2 exceeds the bar of 12.
    for (double& ratio : ratios) ratio *= 10;
    state.counters["large_over_small"] = bench::median(ratios);
    bench::expectMedianAtMost("PPD colour modes and bit depth, 1 MB over 100 KB, interleaved (linear: 10)", ratios, 12);
}
// An iteration overwrites the ratios of the one before, so a single iteration is fixed and the
// turns are repeated inside it.
BENCHMARK(BM_ParsePpdScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

// Answers with the same text of about 1 MB whatever queue is asked for. The text is generated once
// per object, and ppdBytes returns a fresh copy of it on every call.
struct MemoryPpd : PpdSource {
    std::string bytes = largePpd(10);
    std::vector<std::string> queueNames() const override { return {"Large"}; }
    std::optional<std::string> ppdBytes(const std::string&) const override { return bytes; }
};

// The two fakes have to agree: "Large" is also the queue that MemoryPpd lists, and "Large Printer"
// is the name the benchmarks pass to colorModes.
void installLargePrinter() {
    CupsPrinters::setCurrent(print_test::fakePrinters({{"Large", "Large Printer", "Driver"}}));
    PpdSource::setCurrent(std::make_shared<MemoryPpd>());
}

void BM_ColorModesFirstCall(benchmark::State& state) {
    installLargePrinter();
    for (auto _ : state) {
        // Emptied inside the timed loop so that every iteration is a first call; otherwise all but
        // one would measure the cached answer. The reset's own time is included in the figure.
        MediaPresetCapture::resetCachesForTesting();
        benchmark::DoNotOptimize(MediaPresetCapture::colorModes("Large Printer"));
    }
}
BENCHMARK(BM_ColorModesFirstCall)->Unit(benchmark::kMillisecond);

void BM_ColorModesCached(benchmark::State& state) {
    installLargePrinter();
    // The reset drops whatever an earlier benchmark left, and the untimed call after it fills the
    // cache, so the loop measures cached answers alone.
    MediaPresetCapture::resetCachesForTesting();
    MediaPresetCapture::colorModes("Large Printer");
    for (auto _ : state) benchmark::DoNotOptimize(MediaPresetCapture::colorModes("Large Printer"));
}
BENCHMARK(BM_ColorModesCached);

std::vector<ICCProfileInfo> profiles(int count) {
    static const char* const papers[] = {"Premium Luster", "Velvet Fine Art", "Hot Press Bright", "Baryta",
                                         "Photo Rag 308",  "Matte",           "Platine Fibre Rag"};
    static const char* const printers[] = {"SC-P900", "SC-P700", "PRO-1000", "Pro3880", "R2400"};
    std::vector<ICCProfileInfo> list;
    // Five printers and seven papers give 35 pairs before the pattern repeats, and the trailing
    // index keeps names unique. "SC-P900 Matte 5" is the first to carry both words of the query
    // used below, then index 40, and so on: 15 of 500 profiles and 143 of 5000, the same share at
    // both sizes.
    for (int i = 0; i < count; ++i) {
        const std::string printer = printers[i % 5];
        const std::string name = printer + " " + papers[i % 7] + " " + std::to_string(i);
        list.push_back({name, "/usr/share/color/icc/" + printer + "/" + name + ".icc"});
    }
    return list;
}

void BM_FilterProfiles(benchmark::State& state) {
    const auto list = profiles(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ICCProfileCatalog::filter(list, "p900 matte"));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_FilterProfiles)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The picker's keystroke: keys made once when it opens.
void BM_FilterPickerKeys(benchmark::State& state) {
    const auto list = profiles(static_cast<int>(state.range(0)));
    std::vector<std::string> keys;
    // Making the keys stays outside the timed loop. The list and the query equal those of
    // BM_FilterProfiles/5000, so the bar between the two compares like with like.
    for (const auto& p : list) keys.push_back(ICCProfileCatalog::profileKey(p));
    for (auto _ : state) benchmark::DoNotOptimize(ICCProfileCatalog::filterKeys(keys, "p900 matte"));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_FilterPickerKeys)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The strings must match the registered benchmark names, with the argument after the slash, so a
// renamed benchmark or a changed Arg has to be changed here too. As an example of the first bar, a
// parsing call of 5 ms allows a cached one at most 5 microseconds.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("cached colour modes over the first, parsing call", "BM_ColorModesCached",
                     "BM_ColorModesFirstCall", bench::Goal::atMost, 0.001),
    bench::timeRatio("profile filter, 5000 over 500 (linear: 10)", "BM_FilterProfiles/5000", "BM_FilterProfiles/500",
                     bench::Goal::atMost, 12),
    bench::timeRatio("picker keystroke with keys made once over the plain filter, 5000 profiles",
                     "BM_FilterPickerKeys/5000", "BM_FilterProfiles/5000", bench::Goal::atMost, 0.5),
};

}  // namespace
}  // namespace palomir
