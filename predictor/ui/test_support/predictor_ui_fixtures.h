#pragma once

// Files the profile-creation and predictor window tests open: toning profiles of versions 1
// and 3 and measured chart pages, made once per test program from the engine's synthetic
// printer, in a folder that lives as long as the program.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {
class MeasurementFile;
namespace session_testing {
class ManualExecutor;
}
}  // namespace palomir

namespace palomir::predictor_ui_testing {

struct PredictorUiFixtures {
    std::filesystem::path folder;
    // Version 1, embedded Lab: Carbon, Cool, Selenium, Warm ("Warm Four") and Carbon, Cool
    // ("Warm Duo").
    std::filesystem::path fourComponentV1;
    std::filesystem::path twoComponentV1;
    // The same four components without embedded Lab.
    std::filesystem::path fourComponentV1WithoutLab;
    // Measured chart pages as CGATS with SAMPLE_LOC A1…P16 and the patch's grey as RGB.
    std::filesystem::path fourComponentPage1;
    std::filesystem::path fourComponentPage2LowGamutV3;
    std::filesystem::path fourComponentPage2HighGamut;
    std::filesystem::path twoComponentBlendChart;
    std::filesystem::path page1With255Patches;
    // Version 3: four components with the compiled predictor beside it, two components of
    // single-ink ramps only, three components with mixed samples.
    std::filesystem::path fourComponentV3;
    std::filesystem::path fourComponentV3Sidecar;
    std::filesystem::path twoComponentV3;
    std::filesystem::path threeComponentV3;
};

// Runs the newest queued build (older ones are superseded) and delivers what it posts
// to the main thread, until nothing is left.
void settleSession(session_testing::ManualExecutor& builds);

// Made on first use.
const PredictorUiFixtures& predictorUiFixtures();

// A chart page as CGATS text: patch i at SAMPLE_LOC "A1"…"P16" with grey 255 − i.
std::string chartPageCGATS(const std::vector<CIELab>& patches);

// The measurement file of a fixture page, as the open panel would load it.
std::shared_ptr<MeasurementFile> loadMeasurement(const std::filesystem::path& path);

}  // namespace palomir::predictor_ui_testing
