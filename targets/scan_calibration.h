#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "targets/scan_image.h"

namespace palomir {

enum class CalibrationState { notStarted, samplingWhite, samplingMid, samplingBlack, completed };

class ScanCalibrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScanWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Relative luminance (0...1) of a lightness, by the CIE 1976 inverse.
double luminanceFromL(double L);
// ln(target) / ln(measured) clamped to 0.1...5 when both lie strictly inside (0, 1); else 1.
double gammaForMid(double measured, double target);

struct LevelsParameters {
    double inputBlack = 0;
    double inputWhite = 1;
    double outputBlack = 0;
    double outputWhite = 1;
    double gamma = 1;
};

// Levels in relative luminance that take the measured white, mid and black to their targets.
// Throws ScanCalibrationError unless all six values are finite and white reads lighter than
// black.
LevelsParameters levelsForCalibration(double Lw, double Lm, double Lk, double Tw, double Tm, double Tk);
// One table entry per 16-bit code: sRGB decode, levels, sRGB encode.
std::vector<std::uint16_t> levelsLUT(const LevelsParameters& params);
// A new 16-bit scan with the levels applied to linear light; alpha unchanged.
std::shared_ptr<const ScanImage> applyLevels(const ScanImage& image, const LevelsParameters& params);

// PNG when the extension is "png" in any case, otherwise TIFF; 16 bits per channel with the
// sRGB profile. Throws ScanWriteError; an existing file stays as it was on failure.
void writeCorrectedScan(const ScanImage& image, const std::filesystem::path& path);

}  // namespace palomir
