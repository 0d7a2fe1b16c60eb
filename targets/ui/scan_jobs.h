#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "targets/scan_calibration.h"
#include "targets/scan_image.h"
#include "targets/scan_transforms.h"

namespace palomir {

// The heavy image work of the scanned-target window, each run on the pool on copies of the
// window's state. The engine's functions by default; tests put gated fakes in their place.
struct ScanJobs {
    // The scan decoded with its orientation and put into the sampler's sRGB.
    std::function<std::shared_ptr<const ScanImage>(const std::filesystem::path&)> decode;
    std::function<ScanTransformResult(const std::shared_ptr<const ScanImage>&, const ScanTransformState&,
                                      std::stop_token)>
        transform;
    std::function<std::shared_ptr<const ScanImage>(const ScanImage&, const LevelsParameters&)> levels;
    std::function<void(const ScanImage&, const std::filesystem::path&)> write;

    static ScanJobs engine();
};

}  // namespace palomir
