#include "imaging/photoshop_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/colour/colour_conversions.h"
#include "core/curves/natural_cubic_spline.h"
#include "core/curves/qor_interpolate_d.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"

namespace palomir {

namespace {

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

// Chooses the few points an image editor draws its curve through so that the curve it
// draws (a natural cubic spline) follows a 256-level curve: points go where the drawn curve
// departs most, until it stays within half a per cent everywhere or the points run out.
// A rising curve must also be drawn rising: a spline overshoots beside a steep stretch
// (a printer's flat shadow makes one), and a print made through a falling stretch reverses.
class ACVPointChooser {
public:
    explicit ACVPointChooser(std::vector<double> wanted) : wanted_(std::move(wanted)) {
        rising_ = std::is_sorted(wanted_.begin(), wanted_.end());
    }

    std::vector<ACVPoint> choose() {
        std::vector<int> inputs{0, 255};
        while (inputs.size() < kMaxPoints) {
            const Fit fit = fitOf(inputs);
            if (fit.departure <= kTolerance) break;
            const auto at = worstFreeInput(inputs, fit.drawn);
            if (!at) break;
            insertSorted(inputs, *at);
        }
        mendDescent(inputs);
        std::vector<ACVPoint> points;
        for (int input : inputs) points.push_back({levelAt(input), static_cast<std::uint16_t>(input)});
        return points;
    }

private:
    static constexpr std::size_t kMaxPoints = 16;  // what image editors take
    static constexpr int kMinGap = 4;
    static constexpr double kTolerance = 0.005 * 255;
    static constexpr int kFineSteps = 1020;  // four samples per level for the rise check

    struct Fit {
        std::vector<double> drawn;  // at each level
        double departure = 0;
        double descent = 0;  // how far the drawn curve falls in all, where it should rise
    };

    std::uint16_t levelAt(int input) const {
        return static_cast<std::uint16_t>(std::lround(wanted_[static_cast<std::size_t>(input)]));
    }

    Fit fitOf(const std::vector<int>& inputs) const {
        std::vector<std::pair<double, double>> knots;
        for (int input : inputs) knots.emplace_back(input, levelAt(input));
        const NaturalCubicSpline spline(std::move(knots));
        Fit fit;
        fit.drawn.resize(256);
        for (int level = 0; level < 256; ++level) {
            const double drawn = spline.valueAt(level);
            fit.drawn[static_cast<std::size_t>(level)] = drawn;
            fit.departure = std::max(fit.departure, std::fabs(drawn - wanted_[static_cast<std::size_t>(level)]));
        }
        if (rising_) {
            double previous = spline.valueAt(0);
            for (int step = 1; step <= kFineSteps; ++step) {
                const double value = spline.valueAt(255.0 * step / kFineSteps);
                if (value < previous - 1e-9) fit.descent += previous - value;
                previous = value;
            }
        }
        return fit;
    }

    static bool isFree(const std::vector<int>& inputs, int input) {
        for (int taken : inputs)
            if (std::abs(taken - input) < kMinGap) return false;
        return true;
    }

    static void insertSorted(std::vector<int>& inputs, int input) {
        inputs.insert(std::upper_bound(inputs.begin(), inputs.end(), input), input);
    }

    std::optional<int> worstFreeInput(const std::vector<int>& inputs, const std::vector<double>& drawn) const {
        std::optional<int> worst;
        double largest = -1;
        for (int level = 1; level < 255; ++level) {
            if (!isFree(inputs, level)) continue;
            const double off =
                std::fabs(drawn[static_cast<std::size_t>(level)] - wanted_[static_cast<std::size_t>(level)]);
            if (off > largest) {
                largest = off;
                worst = level;
            }
        }
        return worst;
    }

    // Where the drawn curve still falls: a point added, or one moved, wherever that helps
    // most, until the curve rises or nothing helps.
    void mendDescent(std::vector<int>& inputs) const {
        Fit current = fitOf(inputs);
        while (current.descent > 0) {
            std::vector<int> best;
            Fit bestFit = current;
            auto consider = [&](std::vector<int> tried) {
                Fit fit = fitOf(tried);
                if (fit.descent < bestFit.descent - 1e-9 ||
                    (fit.descent <= bestFit.descent + 1e-9 && !best.empty() && fit.departure < bestFit.departure)) {
                    bestFit = std::move(fit);
                    best = std::move(tried);
                }
            };
            if (inputs.size() < kMaxPoints) {
                for (int level = 1; level < 255; ++level)
                    if (isFree(inputs, level)) {
                        std::vector<int> tried = inputs;
                        insertSorted(tried, level);
                        consider(std::move(tried));
                    }
            }
            if (best.empty() || bestFit.descent > 0) {
                for (std::size_t k = 1; k + 1 < inputs.size(); ++k) {
                    std::vector<int> others = inputs;
                    others.erase(others.begin() + static_cast<std::ptrdiff_t>(k));
                    for (int level = 1; level < 255; ++level)
                        if (isFree(others, level)) {
                            std::vector<int> tried = others;
                            insertSorted(tried, level);
                            consider(std::move(tried));
                        }
                }
            }
            if (best.empty() || bestFit.descent >= current.descent - 1e-9) return;
            inputs = std::move(best);
            current = std::move(bestFit);
        }
    }

    std::vector<double> wanted_;
    bool rising_ = true;
};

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
    // Image editors write a composite alone (1), a grey set (2), an RGB set (composite, red,
    // green, blue and a fifth curve) or a CMYK set (composite, cyan, magenta, yellow, black
    // and a sixth); a set cut short is read as far as it goes. Curves past those a set uses
    // are not read, and need not be complete.
    bool complete = true;
    switch (curve.nChannels) {
    case 0: return std::nullopt;
    case 1:
    case 2: complete = readCurves(curve.acvData, {&curve.compCurvePoints}); break;
    case 3:
        complete = readCurves(curve.acvData, {&curve.compCurvePoints, &curve.rCurvePoints, &curve.gCurvePoints});
        break;
    case 4:
    case 5:
        complete = readCurves(curve.acvData,
                              {&curve.compCurvePoints, &curve.rCurvePoints, &curve.gCurvePoints, &curve.bCurvePoints});
        break;
    case 6:
        complete = readCurves(curve.acvData, {&curve.cmykCompCurvePoints, &curve.cCurvePoints, &curve.mCurvePoints,
                                              &curve.yCurvePoints, &curve.kCurvePoints});
        break;
    default: complete = readCurves(curve.acvData, {&curve.compCurvePoints}); break;
    }
    if (!complete) return std::nullopt;
    curve.loaded_ = true;
    return curve;
}

const std::vector<ACVPoint>& PhotoshopCurve_UInt16::compositePoints() const {
    return nChannels == 6 ? cmykCompCurvePoints : compCurvePoints;
}

bool PhotoshopCurve_UInt16::holdsRGBOrGrey() const { return nChannels >= 1 && nChannels <= 5; }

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
    for (double v : curve)
        if (!std::isfinite(v)) return std::nullopt;
    // The curve on the file's 0...255 scale at every input level. Clamped first: a negative
    // value would otherwise become its mirror image and one above 100 % a level no reader
    // accepts.
    std::vector<double> wanted(256);
    const double last = static_cast<double>(curve.size() - 1);
    for (int level = 0; level < 256; ++level) {
        const double x = level * last / 255.0;
        const auto i = std::min(static_cast<std::size_t>(x), curve.size() - 2);
        const double v = curve[i] + (curve[i + 1] - curve[i]) * (x - static_cast<double>(i));
        wanted[static_cast<std::size_t>(level)] = std::clamp(v / 100.0 * 255.0, 0.0, 255.0);
    }
    return ACVPointChooser(std::move(wanted)).choose();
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
