/*
 * Calculations behind the predictor's targets, blend presets, saved quads and cmyk profiles, each
 * working from its arguments alone and returning a new value. fitTargetRange measures a Lab list
 * with lightnessRange, takes its goal from matchRange when the choice is to match, and moves
 * lightness only; rollOffTowardsEndPoints changes only a and b. A Photoshop curve becomes a Lab
 * ramp by way of 256-entry tables. quadHasTonedHighlights only reports inked highlights, and
 * zeroWhitePoint makes the change, so the caller decides between the two. Malformed or empty input
 * mostly comes back unchanged or is skipped.
 */
#include "predictor/ui/predictor_target_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/foundation/numbers.h"

namespace palomir {

namespace {

// A Lab entry may hold fewer than three values; the absent ones read as 0.
double component(const simdCIELab& lab, std::size_t i) { return i < lab.LAB.size() ? lab.LAB[i] : 0.0; }

double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Linear interpolation that keeps both end entries. With 51 entries, i = 128 gives p = 25.098, so
// the result lies 0.098 of the way from entry 25 to entry 26. Lists of fewer than two entries have
// nothing to interpolate and are returned as they are.
std::vector<simdCIELab> resampledTo256(const std::vector<simdCIELab>& list) {
    const std::size_t n = list.size();
    if (n < 2 || n == 256) return list;
    std::vector<simdCIELab> out;
    out.reserve(256);
    for (int i = 0; i < 256; ++i) {
        const double p = i / 255.0 * static_cast<double>(n - 1);
        // At i = 255, p reaches n - 1; holding k at n - 2 keeps k + 1 inside the list, and f = 1
        // then yields the last entry.
        const std::size_t k = std::min(static_cast<std::size_t>(p), n - 2);
        const double f = p - static_cast<double>(k);
        std::vector<double> v(3);
        for (std::size_t c = 0; c < 3; ++c)
            v[c] = component(list[k], c) + (component(list[k + 1], c) - component(list[k], c)) * f;
        out.emplace_back(std::move(v));
    }
    return out;
}

// The list must not be empty, since front() is read first; fitTargetRange checks this before
// calling.
std::pair<double, double> lightnessRange(const std::vector<simdCIELab>& list) {
    double lo = component(list.front(), 0), hi = lo;
    for (const auto& e : list) {
        lo = std::min(lo, component(e, 0));
        hi = std::max(hi, component(e, 0));
    }
    return {lo, hi};
}

bool targetRangeDiffers(double targetLow, double targetHigh, double low, double high) {
    return std::abs(targetHigh - high) > 1 || std::abs(targetLow - low) > 1;
}

// The overlap of the two ranges: a target of 10 to 90 on a printer range of 16 to 95 gives 16 to
// 90.
std::pair<double, double> matchRange(double targetLow, double targetHigh, double low, double high) {
    const double lo = std::max(targetLow, low);
    const double hi = std::min(targetHigh, high);
    // Without an overlap the literal formula would reverse the tones and leave the range.
    if (hi <= lo) return {low, high};
    return {lo, hi};
}

std::vector<simdCIELab> fitTargetRange(const std::vector<simdCIELab>& list, TargetRangeChoice choice, double low,
                                       double high) {
    if (list.empty() || choice == TargetRangeChoice::cancel) return list;
    const auto [targetLow, targetHigh] = lightnessRange(list);
    const double span = targetHigh - targetLow;
    // A flat list has no span to divide by. The negated test also turns away NaN.
    if (!(span > 1e-6)) return list;
    const auto [lo, hi] =
        choice == TargetRangeChoice::match ? matchRange(targetLow, targetHigh, low, high) : std::pair{low, high};
    std::vector<simdCIELab> out = list;
    for (auto& e : out) {
        if (e.LAB.empty()) continue;
        // Linear in lightness: a list from 10 to 90 fitted to 20 to 95 moves L 50 to 40 / 80 * 75
        // + 20 = 57.5.
        e.LAB[0] = (e.LAB[0] - targetLow) / span * (hi - lo) + lo;
    }
    return out;
}

// Fades the toning into the paper's a and b over the 12 L below high, and into dmax's over the 8 L
// above low. With high 95, L 89 gives wHi = 0.5, halfway between target and paper. Where both
// weights are 1 the colour is unchanged; at or above high it is the paper's and at or below low it
// is dmax's, provided the two fades don't overlap.
std::vector<simdCIELab> rollOffTowardsEndPoints(const std::vector<simdCIELab>& list, double low, double high,
                                                const CIELab& paper, const CIELab& dmax) {
    std::vector<simdCIELab> out = list;
    for (auto& e : out) {
        if (e.LAB.size() < 3) continue;
        const double L = e.LAB[0];
        const double wHi = smoothstep((high - L) / 12);
        const double wLo = smoothstep((L - low) / 8);
        for (int c = 1; c <= 2; ++c) {
            const double p = c == 1 ? paper.a : paper.b;
            const double d = c == 1 ? dmax.a : dmax.b;
            e.LAB[static_cast<std::size_t>(c)] = wLo * (wHi * (e.LAB[static_cast<std::size_t>(c)] - p) + p - d) + d;
        }
    }
    return out;
}

// Needs at least one value, which blendPresetCurves ensures. Five values give the points from
// indexes 0, 2 and 4; a single value gives a flat curve.
std::vector<point> presetCurvePoints(const std::vector<double>& p, double scale) {
    const std::size_t k = p.size();
    auto y = [scale](double v) { return std::clamp(v * scale, 0.0, 100.0); };
    return {{0, y(p[0])}, {50, y(p[k / 2])}, {100, y(k >= 3 ? p[k - 1] : p[0])}};
}

std::vector<std::vector<point>> blendPresetCurves(const std::vector<std::string>& names,
                                                  const std::vector<BlendSetting>& settings) {
    bool allFractions = true;
    for (const auto& s : settings)
        if (s.componentPercentages)
            for (double v : *s.componentPercentages)
                if (v > 1) allFractions = false;
    // One scale serves all settings: a single value above 1 anywhere marks the whole preset as
    // percentages, so a 0.5 beside a 40 stays 0.5 percent. Otherwise the values are fractions and
    // 0.5 becomes 50.
    const double scale = allFractions ? 100 : 1;
    std::vector<std::vector<point>> curves(names.size());
    for (std::size_t position = 0; position < settings.size(); ++position) {
        const auto& setting = settings[position];
        const std::string wanted = setting.componentName.value_or("");
        // A setting goes to the component with its name, and to its own position only when no name
        // matches. If two settings land on one component, the later one wins.
        std::size_t index = position;
        if (auto it = std::find(names.begin(), names.end(), wanted); it != names.end())
            index = static_cast<std::size_t>(it - names.begin());
        if (index >= names.size() || !setting.componentPercentages || setting.componentPercentages->empty()) continue;
        curves[index] = presetCurvePoints(*setting.componentPercentages, scale);
    }
    // Components that no setting reached get a flat zero curve, so no returned curve is empty.
    for (auto& c : curves)
        if (c.empty()) c = {{0, 0}, {100, 0}};
    return curves;
}

// Always 51 indexes for a non-empty list, evenly spread from 0 to n - 1. With n = 256, i = 1 gives
// 5.1 and so 5, and i = 25 gives 127.5 and so 128. Lists shorter than 51 repeat indexes.
std::vector<std::size_t> targetNodeIndexes(std::size_t n) {
    std::vector<std::size_t> out;
    if (n == 0) return out;
    for (int i = 0; i <= 50; ++i) {
        if (i == 50) {
            out.push_back(n - 1);
            break;
        }
        out.push_back(static_cast<std::size_t>(std::round(i / 50.0 * static_cast<double>(n - 1))));
    }
    return out;
}

std::string twoDecimalReadout(double value) { return formatFixed(std::round(value * 100) / 100, 2); }

}  // namespace palomir

#include "core/colour/colour_conversions.h"
#include "imaging/photoshop_curve.h"

namespace palomir {

namespace {

// (output, input) points as a 256-entry table of the piecewise-linear curve.
std::vector<double> acvTable(const std::vector<ACVPoint>& points) {
    std::vector<double> table(256);
    // Fewer than two points define no segment, so the table is the identity.
    if (points.size() < 2) {
        for (int j = 0; j < 256; ++j) table[static_cast<std::size_t>(j)] = j / 255.0;
        return table;
    }
    std::vector<std::pair<double, double>> xy;
    // The points store output first; the pair is turned round so that input is the x to sort and
    // search by.
    for (const auto& [output, input] : points) xy.emplace_back(input / 255.0, output / 255.0);
    std::stable_sort(xy.begin(), xy.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (int j = 0; j < 256; ++j) {
        const double x = j / 255.0;
        std::size_t seg = xy.size() - 2;
        for (std::size_t s = 0; s + 1 < xy.size(); ++s)
            if (xy[s].first <= x && x <= xy[s + 1].first) {
                seg = s;
                break;
            }
        const auto [x0, y0] = xy[seg];
        const auto [x1, y1] = xy[seg + 1];
        // Two points with the same input form a vertical step; taking y0 avoids dividing by zero.
        // Points at input 0, output 0 and input 64, output 128 give 64 / 255 at j = 32.
        table[static_cast<std::size_t>(j)] = x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    return table;
}

double readTable(const std::vector<double>& table, double t) {
    const double p = std::clamp(t, 0.0, 1.0) * 255;
    // At t = 1, p is 255; capping k at 254 keeps k + 1 in the table and returns the last entry.
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(p), 254);
    return table[k] + (table[k + 1] - table[k]) * (p - static_cast<double>(k));
}

}  // namespace

std::vector<simdCIELab> photoshopCurveLabRamp(const PhotoshopCurve_UInt16& curve) {
    const auto comp = acvTable(curve.compCurvePoints);
    const auto red = acvTable(curve.rCurvePoints);
    const auto green = acvTable(curve.gCurvePoints);
    const auto blue = acvTable(curve.bCurvePoints);
    std::vector<simdCIELab> out;
    out.reserve(256);
    for (int i = 0; i < 256; ++i) {
        // The composite curve comes first and its result feeds the three channel curves; the other
        // order would give different colours whenever the curves aren't straight.
        const double c = readTable(comp, i / 255.0);
        const float3 lab =
            srgbToLab(float3{static_cast<float>(readTable(red, c)), static_cast<float>(readTable(green, c)),
                             static_cast<float>(readTable(blue, c))});
        out.emplace_back(std::vector<double>{lab.x, lab.y, lab.z});
    }
    return out;
}

}  // namespace palomir

#include "core/printers/printer_models.h"

namespace palomir {

std::string predictorToneCode(double a, double b) { return toneClassLabel(toneClass(a, b)); }

// Compares the strongest first value with the strongest last value over all channels, which may
// come from different ones. A first value of exactly 655.35 doesn't count, and the ink must grow
// towards the end of the curves.
bool quadHasTonedHighlights(const std::vector<std::vector<double>>& curves) {
    if (curves.empty() || curves.front().size() < 2) return false;
    double firstMax = 0, lastMax = 0;
    for (const auto& c : curves) {
        if (c.empty()) continue;
        firstMax = std::max(firstMax, c.front());
        lastMax = std::max(lastMax, c.back());
    }
    return firstMax > 655.35 && lastMax > firstMax;
}

// Replaces the start of each curve with a straight ramp from 0 up to its own value at index; later
// entries stay. With index 12 and 8400 there, entry 6 becomes 4200. A curve without ink at index
// is left whole, and index 0 would divide by zero.
std::vector<std::vector<double>> zeroWhitePoint(std::vector<std::vector<double>> curves, std::size_t index) {
    if (curves.empty() || curves.front().size() <= index || index == 0) return curves;
    for (auto& c : curves) {
        if (c.size() <= index || !(c[index] > 0)) continue;
        const double top = c[index];
        for (std::size_t i = 0; i <= index; ++i) c[i] = top * static_cast<double>(i) / static_cast<double>(index);
    }
    return curves;
}

// Name words come before position, so four components all called "Cool" are all cyan. The order of
// the tests matters too: "Warm Black" is black, not yellow. Single letters must be the whole name,
// since "k" would otherwise match inside "pink". A name without a known word falls back to its
// index, and from index 4 on there is no role.
std::optional<std::string> cmykRole(const std::string& componentName, std::size_t index) {
    std::string name = componentName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto has = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* w) { return name.find(w) != std::string::npos; });
    };
    auto is = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return name == w; });
    };
    if (has({"carbon", "black"}) || is({"k", "b"})) return "black";
    if (has({"cyan", "cool", "blue"}) || is({"c", "kc"})) return "cyan";
    if (has({"magenta", "selenium", "red"}) || is({"m", "km"})) return "magenta";
    if (has({"yellow", "warm"}) || is({"y", "ky"})) return "yellow";
    static const char* const byPosition[] = {"black", "cyan", "magenta", "yellow"};
    if (index < 4) return byPosition[index];
    return std::nullopt;
}

// An ink type recorded under exactly this name, case included, overrides the words in it. Names
// without an entry, or marked notUsed, are judged by the name and index instead.
std::optional<std::string> cmykRole(const std::string& componentName, std::size_t index,
                                    const InkTypeDictionary& inkTypes) {
    const auto it = inkTypes.find(componentName);
    if (it != inkTypes.end()) {
        switch (it->second) {
        case KCMYInkType::gray: return "black";
        case KCMYInkType::cyan: return "cyan";
        case KCMYInkType::magenta: return "magenta";
        case KCMYInkType::yellow: return "yellow";
        case KCMYInkType::notUsed: break;
        }
    }
    return cmykRole(componentName, index);
}

}  // namespace palomir
