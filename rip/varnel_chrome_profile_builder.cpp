/*
 * Turns four role-tagged toning components into one cmyk profile. fromComponents passes each
 * component through usableChannelCurves, takes black first, then cyan, magenta and yellow, and
 * notes in one map which role owns each channel code. The channel table is derived from that map,
 * so the inputs and the table name the same codes. A missing component ends the build with
 * nothing, before a profile object exists.
 */
#include <algorithm>

#include "core/quad/curve_names.h"
#include "platform/foundation/dates.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {

namespace {

// The default density of an ink that prints as part of the black input.
std::optional<double> blackDensity(const std::string& code) {
    // A code outside this table, such as "C" listed by the black component, gets no density at
    // all, not a default number.
    static const std::map<std::string, double> densities = {
        {"K", 1.0},   {"PK", 1.0},  {"MK", 1.0}, {"LK", 0.5},  {"LLK", 0.25},
        {"LC", 0.16}, {"LM", 0.08}, {"OR", 0.3}, {"GR", 0.15},
    };
    auto it = densities.find(code);
    if (it == densities.end()) return std::nullopt;
    return it->second;
}

// Roles compare byte for byte and the first match wins, so later components with the same role are
// not read. The pointer aims into the caller's vector and holds only while that vector is
// unchanged.
const VarnelChromeProfile::VCPComponentCurves* firstWithRole(
    const std::vector<VarnelChromeProfile::VCPComponentCurves>& components, std::string_view role) {
    auto it = std::find_if(components.begin(), components.end(), [&](const auto& c) { return c.role == role; });
    return it == components.end() ? nullptr : &*it;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<double>>> VarnelChromeProfile::usableChannelCurves(
    const std::vector<std::string>& markers, const std::vector<std::vector<double>>& curves) {
    std::vector<std::pair<std::string, std::vector<double>>> out;
    // Markers and curves pair by index, and the shorter list sets the end: six markers with five
    // curves give five pairs.
    const size_t count = std::min(markers.size(), curves.size());
    for (size_t i = 0; i < count; ++i) {
        auto label = curveLabel(markers[i]);
        if (!label || *label == "Not Used") continue;
        const auto& curve = curves[i];
        // none_of is true for an empty range, so an empty curve is dropped along with an all-zero
        // one.
        if (std::none_of(curve.begin(), curve.end(), [](double v) { return v > 0; })) continue;
        out.emplace_back(std::move(*label), curve);
    }
    return out;
}

std::optional<VarnelChromeProfile> VarnelChromeProfile::fromComponents(
    std::string_view name, const std::vector<VCPComponentCurves>& components, const std::optional<std::string>& driver,
    std::optional<std::int64_t> channelCount, const std::optional<std::vector<std::string>>& inks,
    const std::optional<std::string>& resolution, std::vector<CIELab> softProofLab,
    const std::optional<std::string>& notes, const std::optional<std::string>& generator, const Clock& clock) {
    const VCPComponentCurves* black = firstWithRole(components, "black");
    if (!black) return std::nullopt;

    std::map<std::string, std::string> roles;  // channel code -> role
    std::map<std::string, InkCurves> inputs;
    // Creates the entry even if no black curve is usable. References into a std::map survive later
    // insertions.
    InkCurves& blackInput = inputs["Black"];
    for (auto& [code, curve] : usableChannelCurves(black->inkMarkers, black->curves)) {
        roles[code] = "black";
        // If two markers carry the same code, the later curve replaces the earlier one.
        blackInput[code] = std::move(curve);
    }

    static const std::pair<const char*, const char*> colourRoles[] = {
        {"cyan", "Cyan"}, {"magenta", "Magenta"}, {"yellow", "Yellow"}};
    for (const auto& [role, inputName] : colourRoles) {
        const VCPComponentCurves* component = firstWithRole(components, role);
        if (!component) return std::nullopt;
        InkCurves input;
        for (auto& [code, curve] : usableChannelCurves(component->inkMarkers, component->curves)) {
            auto claimed = roles.find(code);
            // A code that black uses stays out of the colour inputs, which is why black has to be
            // handled before this loop.
            if (claimed != roles.end() && claimed->second == "black") continue;
            // The first colour to list a code owns its channel, but each colour keeps its own
            // curve. With C in both cyan and magenta, the channel says "cyan" and both inputs hold
            // a C curve.
            if (claimed == roles.end()) roles.emplace(code, role);
            input[code] = std::move(curve);
        }
        // Stored even when empty, so a finished profile has all four inputs.
        inputs[inputName] = std::move(input);
    }

    std::map<std::string, VCPChannel> channelMap;
    for (const auto& [code, role] : roles)
        channelMap[code] = VCPChannel{role, role == "black" ? blackDensity(code) : std::nullopt};

    const std::string sanitized = sanitizedProfileName(name);
    VarnelChromeProfile p;
    p.version = 2;
    p.profileName = sanitized;
    p.name = sanitized;
    p.createdISO8601 = formatDate(clock.now(), DatePattern::iso8601, 0);
    p.kind = Kind::quad;
    p.format = "VarnelChromeProfile";
    p.mode = "cmyk";
    p.softProofLab = std::move(softProofLab);
    p.notes = notes;
    p.generator = generator;
    p.inputs = std::move(inputs);
    p.channels = std::move(channelMap);
    // One known fact is enough for a device block; the others stay absent inside it.
    if (driver || channelCount || inks) p.device = VCPDevice{driver, channelCount, inks};
    if (resolution) {
        VCPPrint print;
        print.resolution = resolution;
        p.print = std::move(print);
    }
    return p;
}

}  // namespace palomir
