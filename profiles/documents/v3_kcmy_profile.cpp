/*
 * Turns a toning profile's component curves into a 256-patch chart and the matching ink predictor
 * points. make starts from the default curve sets, checks the components, and lets assignRamps
 * replace the sets that the component names select. encodeChart then samples those sets, and
 * makePredictorInputs turns each patch into one point. The steps share the model's curve sets, so
 * they must run in that order. Points made from a chart carry inks only; their lab stays empty.
 */
#include "profiles/documents/v3_kcmy_profile.h"

#include <cctype>
#include <cmath>
#include <span>

#include "platform/foundation/json_reader.h"

namespace palomir {

double InkPredictorInput::coordinate(std::size_t index) const {
    // An unmeasured point reads as 0, 0, 0, so squaredDistance still returns a number for it.
    if (!lab) return 0;
    switch (index) {
    case 0: return lab->L;
    case 1: return lab->a;
    default: return lab->b;
    }
}

double InkPredictorInput::squaredDistance(const InkPredictorInput& other) const {
    double sum = 0;
    for (std::size_t i = 0; i < dimensions(); ++i) {
        double d = coordinate(i) - other.coordinate(i);
        sum += d * d;
    }
    return sum;
}

Json InkPredictorInput::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["inkValues"] = inkValues;
    if (lab) out["lab"] = lab->toJson();
    return out;
}

std::optional<InkPredictorInput> InkPredictorInput::fromJson(const nlohmann::json& json) {
    namespace jr = json_reader;
    try {
        jr::object(json, "");
        InkPredictorInput input;
        auto id = jr::integer(jr::requiredMember(json, "id"), "id");
        // Checked before the narrowing cast: an id of 2147483648 gives nullopt instead of a
        // wrapped value.
        if (id < INT32_MIN || id > INT32_MAX) return std::nullopt;
        input.id = static_cast<int>(id);
        input.inkValues = jr::numbers(jr::requiredMember(json, "inkValues"), "inkValues");
        if (auto* lab = jr::optionalMember(json, "lab")) input.lab = CIELab::fromJson(*lab, "lab");
        return input;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

namespace {

using RampSet = v3KCMYProfile::RampSet;
constexpr int kChannels = 8;
constexpr int kLevels = 256;

bool hasChartShape(const RampSet& set) {
    if (set.size() != kChannels) return false;
    for (const auto& channel : set)
        if (channel.size() != kLevels) return false;
    return true;
}

// The lower-cased first letter when it selects a curve set, else 0, which callers also use as "not
// routed". "Cool" and "cyan-warm" both give 'c'; "Other" gives 0.
char routeOf(const std::string& name) {
    if (name.empty()) return 0;
    // Through unsigned char, because std::tolower is undefined for the negative values a plain
    // char can hold in non-ASCII names.
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(name.front())));
    return (first == 'b' || first == 'c' || first == 'm' || first == 'y') ? first : 0;
}

// The key must match exactly: an entry "c" does not count for the ink "C".
bool maps(const InkTypeDictionary& dictionary, const char* ink, KCMYInkType type) {
    auto it = dictionary.find(ink);
    return it != dictionary.end() && it->second == type;
}

}  // namespace

// Truncates rather than rounds: 7.5 % is 19.125 and gives 19, 32 % is 81.6 and gives 81.
int v3KCMYProfile::level(double percent) { return static_cast<int>(std::trunc(percent * step256)); }

std::optional<v3KCMYProfile> v3KCMYProfile::make(const PLM_Profile& profile) {
    v3KCMYProfile model;
    const auto& defaults = defaultRampSets();
    // The defaults go in first, so a set that no component replaces still has curves for the
    // chart.
    model.K = defaults.K;
    model.kC = defaults.kC;
    model.kM = defaults.kM;
    model.kY = defaults.kY;
    model.C = defaults.C;
    model.M = defaults.M;
    model.Y = defaults.Y;
    model.inkTypeDictionary = profile.inkTypeDict;
    for (const auto& component : profile.inkComponents) {
        if (!component || !component->curveArray) return std::nullopt;
        // The chart is built on the 8 × 256 layout; a routed component of another shape
        // would index outside its curves.
        if (routeOf(component->name) && !hasChartShape(*component->curveArray)) return std::nullopt;
    }
    // Without components both optionals stay empty, although the default curve sets are already in
    // place.
    if (profile.inkComponents.empty()) return model;
    for (const auto& component : profile.inkComponents) {
        model.names.push_back(component->name);
        model.orgininals.push_back(*component->curveArray);
    }
    model.assignRamps();
    auto chart = model.encodeChart();
    model.predictorInputs = model.makePredictorInputs(chart);
    // Moved only now, because makePredictorInputs has just read the chart.
    model.endcoded = std::move(chart);
    return model;
}

void v3KCMYProfile::assignRamps() {
    // Builds a set that is zero everywhere except in the listed channels whose ink the dictionary
    // maps to the given type. With "C" mapped to cyan and "LC" to gray, only channel 1 is copied.
    auto tonerOnly = [&](const RampSet& from, std::initializer_list<std::pair<int, const char*>> channels,
                         KCMYInkType type) {
        RampSet set(kChannels, std::vector<double>(kLevels, 0.0));
        for (auto [index, ink] : channels)
            if (maps(inkTypeDictionary, ink, type)) set[index] = from[index];
        return set;
    };
    // Components are taken in order, so of two with the same route the later one wins, and its
    // toner-only set replaces the earlier one as well.
    for (std::size_t i = 0; i < names.size() && i < orgininals.size(); ++i) {
        switch (routeOf(names[i])) {
        case 'b': K = orgininals[i]; break;
        case 'c':
            kC = orgininals[i];
            C = tonerOnly(kC, {{1, "C"}, {4, "LC"}}, KCMYInkType::cyan);
            break;
        case 'm':
            kM = orgininals[i];
            M = tonerOnly(kM, {{2, "M"}, {5, "LM"}}, KCMYInkType::magenta);
            break;
        case 'y':
            kY = orgininals[i];
            Y = tonerOnly(kY, {{3, "Y"}}, KCMYInkType::yellow);
            break;
        default: break;
        }
    }
}

// Patches are appended in a fixed order, and a patch is known only by its position. The four
// 21-step sets fill 0 to 83, the three 10-step toner sets 84 to 113, the 23 gray groups of six 114
// to 251, and the four mixes 252 to 255. Adding or moving a call shifts the patches after it.
RampSet v3KCMYProfile::encodeChart() const {
    RampSet chart(kChannels);
    for (auto& channel : chart) channel.reserve(kLevels);
    auto sample = [&](const RampSet& set, std::span<const int> levels) {
        for (int at : levels)
            for (int ch = 0; ch < kChannels; ++ch) chart[ch].push_back(std::round(set[ch][at]));
    };
    struct Toner {
        const RampSet* set;
        double percent;
    };
    // Adds six patches: the toner amounts stay fixed while gray steps through lut8. Channels 0, 6
    // and 7 come from K alone, channels 1 to 5 from the toners alone, so whatever K holds in those
    // five is left out. The sums are not rounded here.
    auto grayWith = [&](std::initializer_list<Toner> toners) {
        for (int at : lut8) {
            for (int ch = 0; ch < kChannels; ++ch) {
                if (ch == 0 || ch >= 6) {
                    chart[ch].push_back(K[ch][at]);
                } else {
                    double sum = 0;
                    for (const auto& toner : toners) sum += (*toner.set)[ch][level(toner.percent)];
                    chart[ch].push_back(sum);
                }
            }
        }
    };
    // A percentage of 0 still adds the curve's value at level 0, which need not be zero.
    auto mix = [&](double c, double m, double y) {
        for (int ch = 0; ch < kChannels; ++ch) chart[ch].push_back(C[ch][level(c)] + M[ch][level(m)] + Y[ch][level(y)]);
    };
    sample(K, lut21);
    sample(kC, lut21);
    sample(kM, lut21);
    sample(kY, lut21);
    sample(C, lut11no0);
    sample(M, lut11no0);
    sample(Y, lut11no0);
    grayWith({{&C, 8}});
    grayWith({{&M, 8}});
    grayWith({{&Y, 16}});
    grayWith({{&C, 16}});
    grayWith({{&M, 16}});
    grayWith({{&Y, 32}});
    grayWith({{&C, 32}});
    grayWith({{&M, 32}});
    grayWith({{&Y, 64}});
    grayWith({{&C, 5}, {&M, 5}});
    grayWith({{&C, 10}, {&M, 10}});
    grayWith({{&C, 20}, {&M, 20}});
    grayWith({{&C, 15}, {&M, 7.5}});
    grayWith({{&C, 30}, {&M, 15}});
    grayWith({{&C, 60}, {&M, 30}});
    grayWith({{&M, 15}, {&C, 7.5}});
    grayWith({{&M, 30}, {&C, 15}});
    grayWith({{&M, 60}, {&C, 30}});
    grayWith({{&Y, 15}, {&M, 7.5}});
    grayWith({{&Y, 30}, {&M, 15}});
    grayWith({{&Y, 60}, {&M, 30}});
    grayWith({{&C, 10}, {&Y, 10}});
    grayWith({{&C, 32}, {&Y, 32}});
    mix(75, 0, 75);
    mix(100, 75, 0);
    mix(0, 75, 100);
    mix(0, 100, 75);
    return chart;
}

std::vector<InkPredictorInput> v3KCMYProfile::makePredictorInputs(const RampSet& chart) const {
    std::vector<InkPredictorInput> inputs;
    std::size_t levels = chart.empty() ? 0 : chart.front().size();
    // The shortest channel sets the number of points, so a ragged chart is never read past its
    // end.
    for (const auto& channel : chart) levels = std::min(levels, channel.size());
    inputs.reserve(levels);
    for (std::size_t at = 0; at < levels; ++at) {
        InkPredictorInput input;
        input.id = static_cast<int>(at);
        // The gray and mixed patches may still hold fractions; the points get whole ink values.
        for (const auto& channel : chart) input.inkValues.push_back(std::round(channel[at]));
        inputs.push_back(std::move(input));
    }
    return inputs;
}

}  // namespace palomir
