/*
 * Turns three stepwedge readings into a levels curve and applies it to a scan.
 * levelsForCalibration converts L* to relative luminance and picks the end points and a gamma,
 * levelsLUT bakes them into a 65536-entry table, and applyLevels runs the pixels through that
 * table into a new image, leaving its input as it was. writeCorrectedScan encodes a scan and saves
 * it, reporting failures as ScanWriteError.
 */
#include "targets/scan_calibration.h"

#include <algorithm>
#include <cmath>

#include "core/colour/colour_conversions.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"
#include "targets/calibration_data.h"
#include "targets/patch_sampler.h"

namespace palomir {

double luminanceFromL(double L) { return labToXYZ(L, 0, 0).y / 100.0; }

double gammaForMid(double measured, double target) {
    // Both logarithms are negative inside (0, 1), so the ratio is positive: 0.5 to 0.25 gives 2.
    // NaN fails the comparisons and yields 1.
    if (measured > 0 && measured < 1 && target > 0 && target < 1)
        return std::clamp(std::log(target) / std::log(measured), 0.1, 5.0);
    return 1.0;
}

LevelsParameters levelsForCalibration(double Lw, double Lm, double Lk, double Tw, double Tm, double Tk) {
    const double yw = luminanceFromL(Lw), yk = luminanceFromL(Lk);
    const bool finite = std::isfinite(Lw) && std::isfinite(Lm) && std::isfinite(Lk) && std::isfinite(Tw) &&
                        std::isfinite(Tm) && std::isfinite(Tk);
    // Equal luminances would make the divisor of x below zero.
    if (!finite || !(yw > yk))
        throw ScanCalibrationError("The white patch (L* " + formatFixed(Lw, 2) +
                                   ") must read lighter than the black patch (L* " + formatFixed(Lk, 2) +
                                   "). Sample the white and black patches of the stepwedge again.");
    LevelsParameters p;
    p.inputBlack = yk;
    p.inputWhite = yw;
    p.outputBlack = luminanceFromL(Tk);
    p.outputWhite = luminanceFromL(Tw);
    const double x = (luminanceFromL(Lm) - yk) / (yw - yk);
    const double y = (luminanceFromL(Tm) - p.outputBlack) / (p.outputWhite - p.outputBlack);
    // A mid reading outside the black to white span puts x outside (0, 1), which leaves gamma at
    // 1.
    p.gamma = gammaForMid(x, y);
    return p;
}

std::vector<std::uint16_t> levelsLUT(const LevelsParameters& p) {
    std::vector<std::uint16_t> lut(65536);
    for (std::size_t code = 0; code < lut.size(); ++code) {
        double c = srgbDecode(static_cast<double>(code) / 65535.0);
        // The clamp must come before pow, since a negative base with a fractional exponent gives
        // NaN.
        c = std::clamp((c - p.inputBlack) / (p.inputWhite - p.inputBlack), 0.0, 1.0);
        c = std::pow(c, p.gamma);
        c = c * (p.outputWhite - p.outputBlack) + p.outputBlack;
        c = std::clamp(c, 0.0, 1.0);
        lut[code] = static_cast<std::uint16_t>(std::lround(std::clamp(srgbEncode(c), 0.0, 1.0) * 65535.0));
    }
    return lut;
}

std::shared_ptr<const ScanImage> applyLevels(const ScanImage& image, const LevelsParameters& params) {
    return std::make_shared<const ScanImage>(mapRasterThroughLUT(image.raster(), levelsLUT(params)),
                                             image.iccProfile());
}

void writeCorrectedScan(const ScanImage& image, const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string extension = asciiLowerCased(path.extension().string());
    std::error_code ec;
    // A bare file name has an empty parent path and means the current folder.
    const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // The error_code overload keeps a failed lookup from throwing a filesystem error here.
    if (!std::filesystem::is_directory(folder, ec)) throw ScanWriteError(name + " could not be created.");
    std::string bytes;
    // Encoding is inside the try as well, so its failures reach the caller as ScanWriteError too.
    try {
        bytes = extension == ".png" ? encodePNG16(image.raster(), PatchSampler::workingColorSpace())
                                    : encodeTIFF16(image.raster(), PatchSampler::workingColorSpace());
        writeFileAtomically(path, bytes);
    } catch (const std::exception&) {
        throw ScanWriteError(name + " could not be written.");
    }
}

}  // namespace palomir
