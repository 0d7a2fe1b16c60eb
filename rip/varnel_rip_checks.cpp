/*
 * Judges whether a profile fits a printer head and returns one sentence per problem, an empty list
 * meaning none was found. The ink curves come from resolvedInputs, which returns the stored inputs
 * or derives a Gray input from quad curves. Ink and slot names are then compared through inkCode,
 * so two spellings of one ink meet. Facts about the head are optional, and a test whose fact is
 * absent is skipped. An unsupported mode, empty inputs or an absent channels block ends the check
 * early.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "core/quad/curve_names.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {

namespace {

// The order matters for the text, since the list is printed as it stands in the issue sentence.
// Roles are matched exactly, so "Black" is not accepted for "black".
const std::vector<std::string>& channelInkRoles() {
    static const std::vector<std::string> roles = {"black", "cyan",   "magenta", "yellow", "red",
                                                   "blue",  "orange", "green",   "violet", "gloss"};
    return roles;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::optional<std::map<std::string, InkCurves>> VarnelChromeProfile::resolvedInputs() const {
    // Stored inputs win even when the map is empty, so a caller has to test for both nothing and
    // an empty map.
    if (inputs) return inputs;
    // Curves and ink names are paired by index, so lists of unequal length give nothing instead of
    // a shifted pairing.
    if (kind == Kind::quad && quadCurves && inkList && !quadCurves->empty() && quadCurves->size() == inkList->size()) {
        InkCurves gray;
        for (size_t i = 0; i < inkList->size(); ++i) {
            auto label = curveLabel((*inkList)[i]);
            const auto& curve = (*quadCurves)[i];
            // A channel whose curve has no value above 0 lays down no ink and is left out; an
            // empty curve goes the same way.
            if (!label || std::none_of(curve.begin(), curve.end(), [](double v) { return v > 0; })) continue;
            // A later channel with the same label replaces the earlier one: "# K Curve" followed
            // by "K curve" leaves a single K with the second curve.
            gray[*label] = curve;
        }
        return std::map<std::string, InkCurves>{{"Gray", std::move(gray)}};
    }
    return std::nullopt;
}

std::vector<std::string> VarnelChromeProfile::varnelRIPIssues(const std::optional<std::vector<std::string>>& inkCodes,
                                                              const std::optional<std::string>& driver,
                                                              std::optional<std::int64_t> channelCount) const {
    std::vector<std::string> issues;
    // An absent mode counts as grayscale. The comparison is case sensitive, and every later test
    // depends on the mode, so an unknown one returns with its single issue.
    const std::string theMode = mode.value_or("grayscale");
    if (theMode != "grayscale" && theMode != "cmyk") {
        issues.push_back("mode \"" + theMode + "\" is not supported (grayscale or cmyk)");
        return issues;
    }
    const bool cmyk = theMode == "cmyk";
    const std::vector<std::string> required =
        cmyk ? std::vector<std::string>{"Black", "Cyan", "Magenta", "Yellow"} : std::vector<std::string>{"Gray"};
    // Used for wording only: the caller's driver comes first, then the one recorded in the device,
    // then a general phrase.
    const std::string head = driver ? *driver : (device && device->driver ? *device->driver : "the printer");
    const std::set<std::string> inkSet =
        inkCodes ? std::set<std::string>(inkCodes->begin(), inkCodes->end()) : std::set<std::string>();
    const std::string inkListText = inkCodes ? "(" + joined(*inkCodes, ",") + ")" : std::string();
    // The set is empty both for an unknown head and for a head with no inks, so each use must test
    // inkCodes first. With a known but empty list every ink is foreign.
    auto onHead = [&](const std::string& code) { return inkSet.count(code) > 0; };

    if (name && !isValidProfileName(*name))
        issues.push_back("name \"" + *name + "\" is not valid (letter first, then letters, digits, - or _, max 40)");
    if (driver && device && device->driver && *device->driver != *driver)
        issues.push_back("made for " + *device->driver + ", this queue is " + *driver);
    if (device) {
        if (device->channels && channelCount && *device->channels != *channelCount)
            issues.push_back("no " + std::to_string(*device->channels) + "-channel head for " + head);
        if (device->inks && !device->inks->empty() && inkCodes) {
            const std::string count = channelCount ? std::to_string(*channelCount) : "?";
            for (const std::string& entry : *device->inks)
                if (!onHead(entry))
                    issues.push_back("device.inks names \"" + entry + "\", which " + head + " (" + count +
                                     " channels) does not have");
        }
    }

    const auto resolved = resolvedInputs();
    if (!resolved || resolved->empty()) {
        issues.push_back("inputs is missing or empty");
        return issues;
    }
    auto isRequired = [&](const std::string& input) {
        return std::find(required.begin(), required.end(), input) != required.end();
    };
    for (const auto& [input, inks] : *resolved)
        if (!isRequired(input))
            issues.push_back("input \"" + input + "\" does not belong to a " + theMode + " profile");
    // Grayscale needs no such test: a map that is not empty and lacks Gray must hold some other
    // input, which the loop above has reported.
    if (cmyk)
        for (const std::string& input : required)
            if (!resolved->count(input)) issues.push_back("a cmyk profile needs the " + input + " input");

    // Inputs outside the mode are passed over here, as their own sentence has already been given.
    for (const std::string& input : required) {
        auto found = resolved->find(input);
        if (found == resolved->end()) continue;
        std::set<std::string> codes;
        for (const auto& [ink, curve] : found->second) {
            const std::string code = inkCode(ink, inkCodes);
            // Both "Black" and "K" become K on a K,C,M,Y head. The one that comes second in the
            // map's order is named as the repeat.
            if (!codes.insert(code).second) issues.push_back("input " + input + ": ink \"" + ink + "\" given twice");
            if (inkCodes && !onHead(code))
                issues.push_back("input " + input + ": ink \"" + ink + "\" is not on " + head + " " + inkListText);
            if (curve.size() < 2)
                issues.push_back("inputs." + input + "." + ink + ": needs an array of at least 2 numbers");
            // Only the first value that is not finite is named, by its index from 0, so a curve
            // gives at most one such sentence.
            auto bad = std::find_if(curve.begin(), curve.end(), [](double v) { return !std::isfinite(v); });
            if (bad != curve.end())
                issues.push_back("inputs." + input + "." + ink + ": value " + std::to_string(bad - curve.begin()) +
                                 " is not a number");
        }
    }

    // A grayscale profile may go without channels, while cmyk may not. Either way there are no
    // slots left to test.
    if (!channels) {
        if (cmyk) issues.push_back("a cmyk profile needs a channels block naming the black and color slots");
        return issues;
    }
    std::set<std::string> slotCodes;
    const std::string roles = joined(channelInkRoles(), ", ");
    for (const auto& [slot, channel] : *channels) {
        const std::string code = inkCode(slot, inkCodes);
        if (!slotCodes.insert(code).second) issues.push_back("channels: slot " + slot + " given twice");
        if (inkCodes && !onHead(code))
            issues.push_back("channels: \"" + slot + "\" is not a slot of " + head + " " + inkListText);
        const auto& known = channelInkRoles();
        if (std::find(known.begin(), known.end(), channel.ink) == known.end())
            issues.push_back("channels." + slot + ": ink role \"" + channel.ink + "\" is not one of " + roles);
        // Written as a negated range so that NaN, which fails both comparisons, is reported too.
        // The bounds 0 and 1 are allowed.
        if (channel.density && !(*channel.density >= 0 && *channel.density <= 1))
            issues.push_back("channels." + slot + ": density must be between 0 and 1");
    }
    // Runs after the slot loop because it needs the full slotCodes. Both sides go through inkCode,
    // so a slot "PK" describes the ink "Black" on a head where Black means PK.
    if (cmyk) {
        for (const std::string& input : required) {
            auto found = resolved->find(input);
            if (found == resolved->end()) continue;
            for (const auto& [ink, curve] : found->second) {
                (void)curve;
                if (!slotCodes.count(inkCode(ink, inkCodes)))
                    issues.push_back("input " + input + " uses slot " + ink +
                                     ", which the channels block does not describe");
            }
        }
    }
    return issues;
}

}  // namespace palomir
