/*
 * Binds each job to the engine function that does it; decoding also converts to sRGB before the
 * scan is handed on, so what the later jobs receive from it is already converted.
 */
#include "targets/ui/scan_jobs.h"

#include "targets/patch_sampler.h"

namespace palomir {

ScanJobs ScanJobs::engine() {
    return {[](const std::filesystem::path& path) { return PatchSampler::convertToSRGB(ScanImage::load(path)); },
            [](const std::shared_ptr<const ScanImage>& source, const ScanTransformState& state, std::stop_token stop) {
                return renderScanTransforms(source, state, std::move(stop));
            },
            [](const ScanImage& image, const LevelsParameters& params) { return applyLevels(image, params); },
            [](const ScanImage& image, const std::filesystem::path& path) { writeCorrectedScan(image, path); }};
}

}  // namespace palomir
