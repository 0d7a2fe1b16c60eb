// The profile library decodes every .vcp each time it shows one, so decoding and
// writing a quad profile is the cost that grows with the library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "rip/varnel_chrome_profile.h"

namespace {

using palomir::VarnelChromeProfile;

VarnelChromeProfile quadProfile(int channels) {
    VarnelChromeProfile p;
    p.version = 2;
    p.profileName = "Bench";
    p.kind = VarnelChromeProfile::Kind::quad;
    std::vector<std::vector<double>> curves;
    std::vector<std::string> inks;
    for (int c = 0; c < channels; ++c) {
        std::vector<double> curve(256);
        for (int i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = i * (65535.0 / 255.0) * (c + 1) / (channels + 1);
        curves.push_back(std::move(curve));
        inks.push_back("# C" + std::to_string(c) + " Curve");
    }
    p.quadCurves = std::move(curves);
    p.inkList = std::move(inks);
    for (int i = 0; i < 21; ++i) p.softProofLab.emplace_back(100.0 - i * 4.85, 0.1 * i, -0.05 * i);
    return p;
}

void BM_DecodeQuadProfile(benchmark::State& state) {
    const std::string bytes = *quadProfile(static_cast<int>(state.range(0))).jsonData();
    for (auto _ : state) benchmark::DoNotOptimize(VarnelChromeProfile::decode(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeQuadProfile)->Arg(8)->Arg(16);

void BM_EncodeQuadProfile(benchmark::State& state) {
    const VarnelChromeProfile p = quadProfile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(p.jsonData());
}
BENCHMARK(BM_EncodeQuadProfile)->Arg(8)->Arg(16);

// The yardstick for the writer: nlohmann's own pretty dump of the same document tree,
// doubles kept as doubles.
void BM_NlohmannDumpOfSameTree(benchmark::State& state) {
    const VarnelChromeProfile p = quadProfile(static_cast<int>(state.range(0)));
    nlohmann::json tree = {{"version", p.version},
                           {"profileName", p.profileName},
                           {"kind", "quad"},
                           {"quadCurves", *p.quadCurves},
                           {"inkList", *p.inkList}};
    nlohmann::json labs = nlohmann::json::array();
    for (const auto& lab : p.softProofLab) labs.push_back({{"L", lab.L}, {"a", lab.a}, {"b", lab.b}});
    tree["softProofLab"] = std::move(labs);
    for (auto _ : state) benchmark::DoNotOptimize(tree.dump(2));
}
BENCHMARK(BM_NlohmannDumpOfSameTree)->Arg(8)->Arg(16);

}  // namespace
