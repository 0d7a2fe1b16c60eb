// The print layout's RIP side: the correction-profile menu reads and decodes every
// library file each time it opens, so its cost must grow no faster than the library.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bars.h"
#include "platform/foundation/folders.h"
#include "printlayout/rip/profile_menu_model.h"
#include "rip/varnel_chrome_profile.h"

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

[[maybe_unused]] const palomir::bench::Declared bars[] = {
    palomir::bench::timeRatio("profile menu, 500 library profiles over 50 (linear: 10)", "BM_ProfileMenuModel/500",
                              "BM_ProfileMenuModel/50", palomir::bench::Goal::atMost, 12),
};

}  // namespace
