#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

class AlertService;

// An .acv holds at most a few curves of a few points each: 1 MiB is far beyond any of them.
inline constexpr std::uint64_t acvFileSizeLimit = 1u << 20;

enum class acvType { correction, softproof };

// (output, input) levels 0...255.
using ACVPoint = std::pair<std::uint16_t, std::uint16_t>;

// A Photoshop .acv curve document: read from a file, or an export of a correction curve or
// of a gray ramp (soft proof).
class PhotoshopCurve_UInt16 {
public:
    std::optional<std::string> loadedCurve;
    std::optional<acvType> type;
    std::optional<bool> isDN;
    std::vector<std::uint16_t> acvData;
    std::optional<std::vector<CIELab>> labData;
    std::optional<std::vector<double>> correctionCurve;
    std::uint16_t nChannels = 5;
    std::vector<ACVPoint> compCurvePoints = identityPoints();
    std::vector<ACVPoint> rCurvePoints = identityPoints();
    std::vector<ACVPoint> gCurvePoints = identityPoints();
    std::vector<ACVPoint> bCurvePoints = identityPoints();
    std::vector<ACVPoint> cmykCompCurvePoints = identityPoints();
    std::vector<ACVPoint> cCurvePoints = identityPoints();
    std::vector<ACVPoint> mCurvePoints = identityPoints();
    std::vector<ACVPoint> yCurvePoints = identityPoints();
    std::vector<ACVPoint> kCurvePoints = identityPoints();

    PhotoshopCurve_UInt16() = default;
    // Reads a file; an unreadable or invalid one is shown as "Can't process curve" and leaves
    // the starting values, with loaded() false.
    PhotoshopCurve_UInt16(const std::filesystem::path& path, AlertService& alerts);
    PhotoshopCurve_UInt16(acvType type, std::vector<double> correctionCurve, bool isDN);
    PhotoshopCurve_UInt16(acvType type, std::vector<CIELab> labData);

    // The pure reader, of version 1 and 4 files and any curve count: nothing when the first
    // byte is not 0, the file holds no curve, or the bytes end before the header or the
    // curves that are read.
    static std::optional<PhotoshopCurve_UInt16> parse(std::string_view bytes);
    bool loaded() const { return loaded_; }
    // The curve that applies to every channel: a CMYK set's own composite, else the first.
    const std::vector<ACVPoint>& compositePoints() const;
    // A composite alone, a grey set or (part of) an RGB set: red, green and blue are the
    // curves read, identity where the file has none, so a composite alone stays grey.
    bool holdsRGBOrGrey() const;

    // The words of an export document (the composite points of a correction are set here).
    std::vector<std::uint16_t> acvWords();

    static std::vector<ACVPoint> identityPoints() { return {{0, 0}, {255, 255}}; }
    // At most 16 points, inputs at least 4 levels apart, from the curve's own ends, values
    // clamped to 0...255 and rounded, placed where the natural cubic spline an image editor
    // draws through them departs most from the curve, until it stays within 0.5 % of it; for
    // a rising curve the drawn curve rises too. Nothing for fewer than 254 entries or a value
    // that is not finite.
    static std::optional<std::vector<ACVPoint>> correctionCurvePoints(const std::vector<double>& curve);
    static std::vector<std::uint16_t> curveWords(const std::vector<ACVPoint>& points);
    static std::vector<std::uint16_t> identityCurveWords();
    // Red, green and blue curves of 11 knots from a ramp running paper white to darkest;
    // nothing when the ramp does not resample to 101 steps.
    static std::optional<std::vector<std::uint16_t>> softProofRGBWords(const std::vector<CIELab>& ramp);

private:
    bool loaded_ = false;
};

// Each word as two bytes, high byte first.
std::string packACVWords(const std::vector<std::uint16_t>& words);

}  // namespace palomir
