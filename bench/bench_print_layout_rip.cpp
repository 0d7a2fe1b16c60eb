// The print layout's RIP side: the correction-profile menu reads and decodes every
// library file each time it opens, so its cost must grow no faster than the library; the
// media preset menu reads every preset name from the shared store each time it is rebuilt
// (the two sizes timed in turns);
// the target hash runs on every print button refresh and must cost little more than
// rounding the target's coordinates.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cmath>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "core/colour/cielab.h"
#include "platform/foundation/folders.h"
#include "printlayout/rip/profile_menu_model.h"
#include "printlayout/rip/target_hash.h"
#include "printlayout/ticket/media_preset_menu_model.h"
#include "rip/varnel_chrome_profile.h"
#include "store/media_preset_store.h"
#include "store/varnel_database.h"
#include "store/varnel_store.h"

namespace {

namespace fs = std::filesystem;

// A folder of `count` quad profiles of about 20 KB each: two 256-value channels and a
// soft-proof ramp, as the predictor saves them.
struct ProfileLibrary {
    explicit ProfileLibrary(int count) {
        root = palomir::makePrivateTemporaryDirectory("palomir-bench");
        palomir::VarnelChromeProfile profile;
        profile.kind = palomir::VarnelChromeProfile::Kind::quad;
        profile.inkList = std::vector<std::string>{"# K Curve", "# LK Curve"};
        std::vector<std::vector<double>> curves(2, std::vector<double>(256));
        std::vector<palomir::CIELab> lab(200);
        for (int i = 0; i < 256; ++i) {
            curves[0][i] = i * 211.37;
            curves[1][i] = i * 97.113;
        }
        for (std::size_t i = 0; i < lab.size(); ++i)
            lab[i] = {100.0 - double(i) * 0.4713, 0.131 * double(i % 7), 1.077 - double(i) * 0.0071};
        profile.quadCurves = curves;
        profile.softProofLab = lab;
        for (int i = 0; i < count; ++i) {
            profile.profileName = "Profile " + std::to_string(i);
            const fs::path file = root / (profile.profileName + ".vcp");
            std::ofstream(file, std::ios::binary) << *profile.jsonData();
            files.push_back(file);
        }
        bytes = fs::file_size(files.front());
    }
    ~ProfileLibrary() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::vector<fs::path> files;
    std::uintmax_t bytes = 0;
};

void BM_ProfileMenuModel(benchmark::State& state) {
    ProfileLibrary library(static_cast<int>(state.range(0)));
    const palomir::ProfileMenuContext context{std::optional<palomir::TileProfile>{}, "Profile 3", true, "Profile 7"};
    for (auto _ : state) benchmark::DoNotOptimize(palomir::profileMenuModel(library.files, context));
    state.counters["file_kib"] = double(library.bytes) / 1024.0;
}
BENCHMARK(BM_ProfileMenuModel)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// A temporary shared store holding `count` presets.
struct PresetStore {
    explicit PresetStore(int count) {
        root = palomir::makePrivateTemporaryDirectory("palomir-bench");
        database = palomir::VarnelDatabase::open((root / "Varnel.sqlite").string());
        palomir::VarnelStore::migrate(*database);
        palomir::MediaPresetStore store(database);
        for (int i = 0; i < count; ++i) {
            palomir::MediaPreset preset;
            preset.name = (i % 2 ? "preset " : "Preset ") + std::to_string(count - i);
            preset.paperSize = "US Letter (612x792 pt)";
            preset.mediaName = "Smooth Matte";
            store.save(preset);
        }
    }
    ~PresetStore() {
        database.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::shared_ptr<palomir::VarnelDatabase> database;
};

void BM_MediaPresetMenuModel(benchmark::State& state) {
    PresetStore store(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(palomir::mediaPresetMenuModel(store.database));
}
BENCHMARK(BM_MediaPresetMenuModel)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The menus of 1,000 and 100 presets in turns (the smaller ten times a turn), judged by the
// median of the turns' ratios.
void BM_MediaPresetMenuScaling(benchmark::State& state) {
    PresetStore large(1000), small(100);
    auto menus = [](PresetStore& store, int times) {
        return [&store, times] {
            for (int i = 0; i < times; ++i) benchmark::DoNotOptimize(palomir::mediaPresetMenuModel(store.database));
        };
    };
    std::vector<double> ratios;
    for (auto _ : state) ratios = palomir::bench::interleavedRatios(menus(large, 1), menus(small, 10), 15, 3);
    for (double& ratio : ratios) ratio *= 10;
    state.counters["large_over_small"] = palomir::bench::median(ratios);
    // A menu of 100 presets takes a fraction of a millisecond, so the turns spread widely
    // (1.5 to 22); the median lay between 4.5 and 12.5 in 10 runs here. Work that grew with the
    // square of the presets would give 100.
    palomir::bench::expectMedianAtMost("media preset menu, 1000 presets over 100, interleaved (linear: 10)", ratios,
                                       15);
}
BENCHMARK(BM_MediaPresetMenuScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<palomir::CIELab> target256() {
    std::vector<palomir::CIELab> target(256);
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = {100.0 - double(i) * 0.3871, 0.0137 * double(i), 2.5 - 0.0213 * double(i)};
    return target;
}

void BM_TargetHash(benchmark::State& state) {
    const auto target = target256();
    for (auto _ : state) benchmark::DoNotOptimize(palomir::targetHash(target));
}
BENCHMARK(BM_TargetHash);

// The floor: the 768 roundings the hash cannot avoid, summed so none is optimised away.
void BM_TargetRoundingLoop(benchmark::State& state) {
    const auto target = target256();
    for (auto _ : state) {
        long long sum = 0;
        for (const palomir::CIELab& lab : target)
            sum += std::llround(lab.L * 100) + std::llround(lab.a * 100) + std::llround(lab.b * 100);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TargetRoundingLoop);

[[maybe_unused]] const palomir::bench::Declared bars[] = {
    palomir::bench::timeRatio("profile menu, 500 library profiles over 50 (linear: 10)", "BM_ProfileMenuModel/500",
                              "BM_ProfileMenuModel/50", palomir::bench::Goal::atMost, 12),
    palomir::bench::timeRatio("target hash of 256 values over 768 plain roundings", "BM_TargetHash",
                              "BM_TargetRoundingLoop", palomir::bench::Goal::atMost, 2),
};

}  // namespace
