#include "imaging/photoshop_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/colour/colour_conversions.h"
#include "core/curves/qor_interpolate_d.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"

namespace palomir {

namespace {

constexpr int kCorrectionPositions[] = {1, 19, 37, 55, 73, 91, 109, 127, 145, 163, 181, 199, 217, 235, 253};

// Reads curves from word 2 on; false when a count runs past the end.
bool readCurves(const std::vector<std::uint16_t>& words, std::initializer_list<std::vector<ACVPoint>*> lists) {
    std::size_t at = 2;
    for (std::vector<ACVPoint>* list : lists) {
        if (at >= words.size()) return false;
        std::size_t count = words[at++];
        if (count * 2 > words.size() - at) return false;
        list->clear();
        for (std::size_t i = 0; i < count; ++i, at += 2) list->push_back({words[at], words[at + 1]});
    }
    return true;
}

}  // namespace

PhotoshopCurve_UInt16::PhotoshopCurve_UInt16(const std::filesystem::path& path, AlertService& alerts) {
    std::optional<PhotoshopCurve_UInt16> parsed;
    std::string problem = "not a valid acv file";
    try {
        parsed = parse(readFile(path, acvFileSizeLimit));
    } catch (const FileReadError& error) {
        if (auto sentence = error.refusalSentence()) problem = *sentence;
    }
    if (!parsed) {
        alerts.runModal(Alert{AlertStyle::informational, "Can't process curve", problem, {}});
        return;
    }
    *this = std::move(*parsed);
}

PhotoshopCurve_UInt16::PhotoshopCurve_UInt16(acvType type_, std::vector<double> correctionCurve_, bool isDN_)
    : type(type_), isDN(isDN_), correctionCurve(std::move(correctionCurve_)) {}

PhotoshopCurve_UInt16::PhotoshopCurve_UInt16(acvType type_, std::vector<CIELab> labData_)
    : type(type_), labData(std::move(labData_)) {}

std::optional<PhotoshopCurve_UInt16> PhotoshopCurve_UInt16::parse(std::string_view bytes) {
    if (bytes.size() < 4 || bytes[0] != 0) return std::nullopt;
    PhotoshopCurve_UInt16 curve;
    curve.loadedCurve = std::string(bytes);
    // Every value of an .acv file fits in a word's low byte, so only that byte is read.
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        curve.acvData.push_back(static_cast<std::uint8_t>(bytes[k + 1]));
    curve.nChannels = static_cast<std::uint8_t>(bytes[3]);
    bool complete = true;
    switch (curve.nChannels) {
    case 2: complete = readCurves(curve.acvData, {&curve.compCurvePoints}); break;
    case 5:
        complete = readCurves(curve.acvData,
                              {&curve.compCurvePoints, &curve.rCurvePoints, &curve.gCurvePoints, &curve.bCurvePoints});
        break;
    case 6:
        complete = readCurves(curve.acvData, {&curve.cmykCompCurvePoints, &curve.cCurvePoints, &curve.mCurvePoints,
                                              &curve.yCurvePoints, &curve.kCurvePoints});
        break;
    default: break;
    }
    if (!complete) return std::nullopt;
    curve.loaded_ = true;
    return curve;
}

std::vector<std::uint16_t> PhotoshopCurve_UInt16::acvWords() {
    std::vector<std::uint16_t> words{4, nChannels};
    if (type == acvType::correction) {
        if (!correctionCurve) return words;
        auto points = correctionCurvePoints(*correctionCurve);
        if (!points) return words;
        compCurvePoints = *points;
        for (const auto* list : {&compCurvePoints, &rCurvePoints, &gCurvePoints, &bCurvePoints}) {
            auto part = curveWords(*list);
            words.insert(words.end(), part.begin(), part.end());
        }
        auto fifth = identityCurveWords();
        words.insert(words.end(), fifth.begin(), fifth.end());
        return words;
    }
    if (!labData) return words;
    auto rgb = softProofRGBWords(*labData);
    if (rgb) words.insert(words.end(), rgb->begin(), rgb->end());
    return words;
}

std::optional<std::vector<ACVPoint>> PhotoshopCurve_UInt16::correctionCurvePoints(const std::vector<double>& curve) {
    if (curve.size() < 254) return std::nullopt;
    for (int p : kCorrectionPositions)
        if (!std::isfinite(curve[static_cast<std::size_t>(p)])) return std::nullopt;
    std::vector<ACVPoint> points{{0, 0}};
    for (int p : kCorrectionPositions) {
        // Clamped before truncation: a negative value would otherwise become its mirror image
        // and one above 100 % a level no reader accepts.
        double v = std::clamp(curve[static_cast<std::size_t>(p)] / 100.0 * 255.0, 0.0, 255.0);
        int o = static_cast<int>(v);
        const ACVPoint& last = points.back();
        if (std::abs(static_cast<int>(last.first) - o) > 2 && std::abs(static_cast<int>(last.second) - p) > 2)
            points.push_back({static_cast<std::uint16_t>(o), static_cast<std::uint16_t>(p)});
    }
    points.push_back({255, 255});
    return points;
}

std::vector<std::uint16_t> PhotoshopCurve_UInt16::curveWords(const std::vector<ACVPoint>& points) {
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(points.size())};
    for (const ACVPoint& p : points) {
        words.push_back(p.first);
        words.push_back(p.second);
    }
    return words;
}

std::vector<std::uint16_t> PhotoshopCurve_UInt16::identityCurveWords() { return {2, 0, 0, 255, 255}; }

std::optional<std::vector<std::uint16_t>> PhotoshopCurve_UInt16::softProofRGBWords(const std::vector<CIELab>& ramp) {
    std::vector<CIELab> steps = resampleLabSeries(ramp, 101);
    if (steps.size() != 101) return std::nullopt;
    std::vector<std::array<int, 3>> colours;
    for (const CIELab& lab : steps) {
        CIEXYZ xyz = labToXYZ(lab.L, lab.a, lab.b);
        auto rgb = xyzToSRGB255(xyz.x, xyz.y, xyz.z);
        colours.push_back({static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2])});
    }
    std::reverse(colours.begin(), colours.end());
    std::vector<ACVPoint> red, green, blue;
    for (int k = 0; k <= 10; ++k) {
        auto input = static_cast<std::uint16_t>(k * 25.5);
        const auto& c = colours[static_cast<std::size_t>(10 * k)];
        red.push_back({static_cast<std::uint16_t>(c[0]), input});
        green.push_back({static_cast<std::uint16_t>(c[1]), input});
        blue.push_back({static_cast<std::uint16_t>(c[2]), input});
    }
    std::vector<std::uint16_t> words = curveWords(identityPoints());
    for (const auto* list : {&red, &green, &blue}) {
        auto part = curveWords(*list);
        words.insert(words.end(), part.begin(), part.end());
    }
    auto fifth = identityCurveWords();
    words.insert(words.end(), fifth.begin(), fifth.end());
    return words;
}

std::string packACVWords(const std::vector<std::uint16_t>& words) {
    std::string bytes;
    bytes.reserve(words.size() * 2);
    for (std::uint16_t w : words) {
        bytes.push_back(static_cast<char>(w >> 8));
        bytes.push_back(static_cast<char>(w & 0xFF));
    }
    return bytes;
}

}  // namespace palomir
