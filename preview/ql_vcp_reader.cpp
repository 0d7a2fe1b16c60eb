/*
 * Turns the JSON of a VarnelChrome profile into the name, subtitle, curves, Lab ramp and
 * correction curve of the preview. readVarnelChromeProfile first decodes the bytes into a
 * QLVCPJSON, where an absent key stays an empty optional, and then chooses between alternative
 * fields by their presence. A shape error in decode, the nested input table included, ends the
 * read as one decodeFailed error, so a half-read profile never reaches the choosing step.
 */
#include "preview/ql_vcp_reader.h"

#include <algorithm>
#include <array>

#include "preview/ql_json.h"
#include "preview/ql_text.h"

namespace palomir {

namespace {

std::map<std::string, std::map<std::string, std::vector<double>>> readInputs(const QLJson& inputs) {
    std::map<std::string, std::map<std::string, std::vector<double>>> out;
    for (const auto& [inputName, channels] : inputs.items()) {
        // One input that is not an object, as in {"Gray":[1]}, fails the whole decode instead of
        // being skipped.
        if (!channels.is_object()) throw QLJsonShapeError{};
        auto& table = out[inputName];
        for (const auto& [channelName, values] : channels.items()) table[channelName] = jsonNumbers(values);
    }
    return out;
}

}  // namespace

QLVCPJSON QLVCPJSON::decode(std::string_view bytes) {
    try {
        const QLJson doc = parseJsonObject(bytes);
        QLVCPJSON v;
        v.version = optInteger(doc, "version");
        v.name = optString(doc, "name");
        v.profileName = optString(doc, "profileName");
        v.kind = optString(doc, "kind");
        v.mode = optString(doc, "mode");
        if (const QLJson* device = optObject(doc, "device"))
            v.device = Device{optString(*device, "driver"), optInteger(*device, "channels")};
        if (const QLJson* print = optObject(doc, "print")) v.print = Print{optString(*print, "resolution")};
        v.quadCurves = optNumberRows(doc, "quadCurves");
        v.inkList = optStrings(doc, "inkList");
        if (const QLJson* inputs = optObject(doc, "inputs")) v.inputs = readInputs(*inputs);
        v.softProofLab = optLabs(doc, "softProofLab");
        v.measuredLab = optLabs(doc, "measuredLab");
        v.correctionCurve = optNumbers(doc, "correctionCurve");
        if (const QLJson* lin = optObject(doc, "linearization"))
            v.linearization =
                Linearization{optNumbers(*lin, "correction"), optLabs(*lin, "measured"), optLabs(*lin, "target")};
        v.printer = optString(doc, "printer");
        v.paper = optString(doc, "paper");
        return v;
    } catch (const QLJsonShapeError&) {
        throw QLDocumentError::decodeFailed("VarnelChrome Profile");
    }
}

std::pair<std::vector<std::string>, std::vector<std::vector<double>>> QLVCPJSON::channelCurves() const {
    std::vector<std::string> names;
    std::vector<std::vector<double>> curves;
    // Curves and inks pair by position, so the counts must agree; eight curves with seven inks
    // fall through to the input table. Once this branch is taken it returns, even if it leaves out
    // every curve.
    if (quadCurves && inkList && !quadCurves->empty() && quadCurves->size() == inkList->size()) {
        for (std::size_t i = 0; i < quadCurves->size(); ++i) {
            const auto& curve = (*quadCurves)[i];
            // NaN compares false, so a curve of NaNs is left out like one of zeros.
            if (std::none_of(curve.begin(), curve.end(), [](double v) { return v > 0; })) continue;
            // Name and curve are pushed together, after the test above, so the two lists stay
            // parallel when a curve is dropped.
            names.push_back(uppercased(channelKey((*inkList)[i])));
            curves.push_back(curve);
        }
        return {names, curves};
    }
    if (!inputs) return {names, curves};
    static constexpr std::array<std::string_view, 5> fixed = {"Gray", "Black", "Cyan", "Magenta", "Yellow"};
    std::vector<std::string> order;
    for (const auto name : fixed)
        if (inputs->count(std::string(name))) order.emplace_back(name);
    // The remaining inputs follow in the map's byte order, which puts "Zeta" before "alpha".
    for (const auto& [name, channels] : *inputs)
        if (std::find(fixed.begin(), fixed.end(), name) == fixed.end()) order.push_back(name);
    for (const std::string& input : order) {
        for (const auto& [channel, values] : inputs->at(input)) {
            // Gray channels keep their bare name, others become "Yellow: Y". Unlike quad curves,
            // all-zero curves are kept here and names are not normalised.
            names.push_back(input == "Gray" ? channel : input + ": " + channel);
            curves.push_back(values);
        }
    }
    return {names, curves};
}

QLDocument::Vcp readVarnelChromeProfile(std::string_view bytes, const std::string& baseName) {
    const QLVCPJSON v = QLVCPJSON::decode(bytes);
    QLDocument::Vcp vcp;
    std::vector<std::string> parts;
    // A mode counts only together with an inputs object, though an empty one will do.
    if (v.mode && v.inputs)
        parts.push_back("VarnelRIP " + *v.mode + " profile");
    else if (v.kind && *v.kind == "correction")
        parts.push_back("Correction preset");
    else
        parts.push_back("Quad preset");
    // Driver and resolution are added even when empty, which leaves two separators in a row; an
    // empty printer or paper is left out.
    if (v.device && v.device->driver) parts.push_back(*v.device->driver);
    if (v.print && v.print->resolution) parts.push_back(*v.print->resolution);
    if (v.printer && !v.printer->empty()) parts.push_back(*v.printer);
    if (v.paper && !v.paper->empty()) parts.push_back(*v.paper);
    vcp.subtitle = joined(parts, subtitleSeparator);

    std::tie(vcp.channelNames, vcp.curves) = v.channelCurves();
    // Presence decides, not content: a name of "" still wins over profileName.
    vcp.name = v.name ? *v.name : v.profileName ? *v.profileName : baseName;

    const auto& lin = v.linearization;
    // The first list present wins, even an empty one, so an empty softProofLab gives an empty ramp
    // although measuredLab has colours.
    if (v.softProofLab)
        vcp.ramp = *v.softProofLab;
    else if (lin && lin->target)
        vcp.ramp = *lin->target;
    else if (v.measuredLab)
        vcp.ramp = *v.measuredLab;
    else if (lin && lin->measured)
        vcp.ramp = *lin->measured;

    if (v.correctionCurve)
        vcp.correctionCurve = v.correctionCurve;
    else if (lin && lin->correction)
        vcp.correctionCurve = lin->correction;
    return vcp;
}

}  // namespace palomir
