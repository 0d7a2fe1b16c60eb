#pragma once

// Charts "printed" through Argyll's sRGB reference profile and "measured" by fakeread: the
// RGB patches go into a .ti1, fakeread writes the .ti3 beside it. Shared by the curve
// engine's and the curve windows' tests and by the screenshots.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"

namespace palomir::testing {

inline constexpr const char* kArgyllSRGBProfile = "/usr/share/color/argyll/ref/sRGB.icm";

inline bool argyllReferenceProfileInstalled() { return std::filesystem::exists(kArgyllSRGBProfile); }

struct RgbPatch {
    double r, g, b;  // 0...1
};

// Patch k of 21 of a wedge: 0 grey, 1 cyan, 2 magenta, 3 yellow, then red, green, blue and
// four mixed hues, so that a chart of up to eleven wedges holds no two alike.
inline RgbPatch inkWedgePatch(int wedge, int k) {
    const double t = k / 20.0 * 0.8;
    const double h = t / 2;
    switch (wedge % 11) {
    case 0: return {1 - t, 1 - t, 1 - t};
    case 1: return {1 - t, 1, 1};
    case 2: return {1, 1 - t, 1};
    case 3: return {1, 1, 1 - t};
    case 4: return {1, 1 - t, 1 - t};
    case 5: return {1 - t, 1, 1 - t};
    case 6: return {1 - t, 1 - t, 1};
    case 7: return {1, 1 - h, 1 - t};
    case 8: return {1 - h, 1, 1 - t};
    case 9: return {1 - t, 1 - h, 1};
    default: return {1 - h, 1 - t, 1};
    }
}

// `wedges` wedges of 21 patches in the given layout (grey, cyan, magenta, yellow first).
inline std::vector<RgbPatch> inkWedges(int wedges, InkSeparationLayout layout = InkSeparationLayout::rowMajor) {
    std::vector<RgbPatch> patches(static_cast<std::size_t>(wedges) * 21);
    for (int wedge = 0; wedge < wedges; ++wedge) {
        const auto indices = v2CustomCurveCreationManager::stripIndices(layout, wedge, wedges);
        for (int k = 0; k < 21; ++k) patches[indices[static_cast<std::size_t>(k)]] = inkWedgePatch(wedge, k);
    }
    return patches;
}

// A warm grey wedge of 21 patches: paper white to a brown-black, warmer as it darkens.
inline std::vector<RgbPatch> warmGreyWedge() {
    std::vector<RgbPatch> patches;
    for (int k = 0; k < 21; ++k) {
        const double t = k / 20.0 * 0.85;
        patches.push_back({1 - t * 0.9, 1 - t * 0.97, std::max(0.0, 1 - t * 1.1)});
    }
    return patches;
}

// Writes folder/name.ti1 and measures it with fakeread; the .ti3's path. Throws when fakeread fails.
inline std::filesystem::path measureWithFakeread(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<RgbPatch>& patches) {
    std::ostringstream ti1;
    ti1 << "CTI1\n\nDESCRIPTOR \"ink wedges\"\nORIGINATOR \"Palomir test\"\nKEYWORD \"COLOR_REP\"\n"
           "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
           "END_DATA_FORMAT\n\nNUMBER_OF_SETS "
        << patches.size() << "\nBEGIN_DATA\n";
    for (std::size_t i = 0; i < patches.size(); ++i)
        ti1 << i + 1 << ' ' << patches[i].r * 100 << ' ' << patches[i].g * 100 << ' ' << patches[i].b * 100 << '\n';
    ti1 << "END_DATA\n";
    const auto base = folder / name;
    writeFileAtomically(base.string() + ".ti1", ti1.str());
    ProcessRunner fakeread;
    fakeread.executable = "fakeread";
    fakeread.arguments = {"-l", "-I", "r", kArgyllSRGBProfile, base.string()};
    fakeread.timeout = std::chrono::seconds(60);
    const auto result = fakeread.run();
    if (result.exitStatus != 0) throw std::runtime_error("fakeread failed: " + result.standardError);
    return base.string() + ".ti3";
}

// The Lab readings of a .ti3, in file order.
inline std::vector<CIELab> readTi3Lab(const std::filesystem::path& ti3) {
    ArgyllCIELab reader(MeasurementText::lines(readFile(ti3), false), MeasurementDataUsage::Partitioning);
    reader.parse();
    return reader.measuredLab;
}

}  // namespace palomir::testing
