/*
 * Turns the curves of a multi-component profile into the channels of one quad, together with its
 * header and marker lines. Both encoders work in the same order: takeProfile() checks and copies
 * the profile, resampleSubCurves() picks the chart levels, and the last step joins the samples per
 * channel. InkPredictorEncoder also appends blends computed from the full curves. The free
 * functions then choose a header and bring markers and channels into the order it names.
 */
#include "core/quad/encoded_quad.h"

#include <algorithm>
#include <cmath>

#include "core/printers/printer_models.h"
#include "core/quad/fit_quad_channels.h"

namespace palomir {

namespace {

// One value for each input level 0 to 255. It is both the shortest curve accepted and the length
// short channels are padded to.
constexpr size_t kQuadLength = 256;

std::vector<std::string> headerBlock(const std::optional<std::string>& qtrHeader,
                                     const std::optional<std::string>& profileName,
                                     const std::vector<std::string>& names, size_t stepCount) {
    std::vector<std::string> lines;
    lines.push_back(qtrHeader.value_or(qtrHeaderLine(8)));
    lines.push_back("# Palomir Encoded Quad Data");
    lines.push_back("# Profile: " + profileName.value_or(std::string()));
    lines.push_back("# Encoded to nSteps : " + std::to_string(stepCount));
    for (size_t i = 0; i < names.size(); ++i) lines.push_back("# Curve " + std::to_string(i) + ": " + names[i]);
    lines.push_back("# Begin Quad Data");
    return lines;
}

// Each level of the LUT, channel by channel; negatives and NaN become 0. A level
// beyond a channel's end reads 0 (the factories refuse such curves).
QuadCurveSet sampled(const QuadCurveSet& curves, std::span<const int> lut) {
    QuadCurveSet out(curves.size());
    for (auto& c : out) c.reserve(lut.size());
    for (int level : lut) {
        for (size_t c = 0; c < curves.size(); ++c) {
            const auto& curve = curves[c];
            // The sign is tested before the cast, because a negative level would turn into a huge
            // index.
            double v = level >= 0 && static_cast<size_t>(level) < curve.size() ? curve[static_cast<size_t>(level)] : 0;
            out[c].push_back(std::isnan(v) || v < 0 ? 0 : v);
        }
    }
    return out;
}

// Measures channel 0 and adds the same number of zeros to every channel, so channels of equal
// length stay equal. Channels already at 256 values or more are left alone, not cut.
void padToQuadLength(QuadCurveSet& channels) {
    if (channels.empty() || channels[0].size() >= kQuadLength) return;
    size_t missing = kQuadLength - channels[0].size();
    for (auto& c : channels) c.insert(c.end(), missing, 0.0);
}

// The common first steps of both factories; false when the profile cannot be encoded.
template <typename Encoder>
bool takeProfile(Encoder& e, std::vector<QuadCurveSet>& originals, const EncodableProfile& profile,
                 std::optional<std::string> profileName) {
    // On failure the encoder may be half filled; both make() functions then drop it and return
    // nullopt.
    if (profile.inkComponents.empty()) return false;
    e.profileName = std::move(profileName);
    e.inkList = profile.inkList;
    e.QTRHeader = qtrHeaderLine(profile.printerModelCode.value_or(8));
    for (const auto& component : profile.inkComponents) {
        if (!component.curveArray) return false;
        // This length check is what guarantees that every level of the lookup tables, up to 255,
        // exists in the curve.
        for (const auto& curve : *component.curveArray)
            if (curve.size() < kQuadLength) return false;
        e.names.push_back(component.name);
        originals.push_back(*component.curveArray);
    }
    if (originals.front().empty()) return false;
    // A printer model code takes precedence over the ink list. Without one, the 8-ink line set
    // above stays unless the markers yield a header. This has to follow the loop, since it reads
    // the collected curves.
    if (!profile.printerModelCode)
        if (auto line = encodedQuadHeader(e.inkList, originals)) e.QTRHeader = std::move(*line);
    return true;
}

}  // namespace

std::optional<std::string> encodedQuadHeader(const std::optional<std::vector<std::string>>& inkList,
                                             const std::vector<QuadCurveSet>& components) {
    if (!inkList) return std::nullopt;
    size_t channelCount = 0;
    for (const auto& c : components) channelCount = std::max(channelCount, c.size());
    // Joins each channel end to end over all components, so ink that appears in just one component
    // still counts for its channel.
    QuadCurveSet channels(channelCount);
    for (const auto& component : components)
        for (size_t i = 0; i < component.size(); ++i)
            channels[i].insert(channels[i].end(), component[i].begin(), component[i].end());
    return quadHeaderLine(*inkList, channels);
}

FittedQuadChannels encodedQuadChannels(const std::string& headerBlock, const std::vector<std::string>& markers,
                                       const QuadCurveSet& channels) {
    // Only the first line of the block names the inks. Without a line break, find() gives npos and
    // the whole text is taken.
    const auto headerInks = quadHeaderInks(std::string_view(headerBlock).substr(0, headerBlock.find('\n')));
    // An unreadable header also counts as in order, as there is nothing to sort by; markers and
    // channels then pass through unchanged.
    bool inHeaderOrder = !headerInks || headerInks->size() == markers.size();
    for (size_t i = 0; inHeaderOrder && headerInks && i < markers.size(); ++i)
        inHeaderOrder = quadChannelName(markers[i]) == (*headerInks)[i];
    if (inHeaderOrder) return {markers, channels};
    FittedQuadChannels fit = fitQuadChannels(markers, channels, headerInks);
    return {quadChannelMarkers(fit.inks), std::move(fit.curves)};
}

std::vector<std::string> encodedQuadMarkers(const std::string& headerBlock,
                                            const std::optional<std::vector<std::string>>& inkList,
                                            const QuadCurveSet& channels) {
    if (inkList) return *inkList;
    const auto headerInks = quadHeaderInks(std::string_view(headerBlock).substr(0, headerBlock.find('\n')));
    if (!headerInks) return {};
    // Counts channels from the front up to the first one without values. A channel of zeros still
    // counts, and a filled channel behind a gap does not: with channels 0, 1 and 3 filled, the
    // result is 2.
    size_t used = 0;
    while (used < channels.size() && !channels[used].empty()) ++used;
    // More channels than the header names: all of its inks, so the fit reports the rest.
    const size_t count = std::min(std::max<size_t>(used, 1), headerInks->size());
    return quadChannelMarkers(std::vector<std::string>(headerInks->begin(), headerInks->begin() + count));
}

std::optional<PLMtoQuadEncoder> PLMtoQuadEncoder::make(const EncodableProfile& profile, nSteps steps,
                                                       std::optional<std::string> profileName) {
    PLMtoQuadEncoder e;
    if (!takeProfile(e, e.orgininals, profile, std::move(profileName))) return std::nullopt;
    // encodeChannels() reads subCurves, so resampling has to come first.
    e.subCurves = e.resampleSubCurves(steps);
    e.encodedQuad = e.encodeChannels();
    return e;
}

// The first component sets the channel count; further channels of later components are left out.
// Four components at 51 steps give 204 values per channel, which padding fills with 52 zeros.
QuadCurveSet PLMtoQuadEncoder::encodeChannels() const {
    if (subCurves.empty()) return {};
    QuadCurveSet channels(subCurves.front().size());
    for (const auto& component : subCurves)
        for (size_t c = 0; c < channels.size() && c < component.size(); ++c)
            channels[c].insert(channels[c].end(), component[c].begin(), component[c].end());
    padToQuadLength(channels);
    return channels;
}

std::vector<QuadCurveSet> PLMtoQuadEncoder::resampleSubCurves(nSteps steps) {
    // Any step choice other than n51 uses the 21 levels.
    std::span<const int> lut = steps == nSteps::n51 ? std::span<const int>(lut51) : std::span<const int>(lut21);
    std::vector<QuadCurveSet> out;
    out.reserve(orgininals.size());
    for (const auto& component : orgininals) out.push_back(sampleCurves(component, lut));
    return out;
}

QuadCurveSet PLMtoQuadEncoder::sampleCurves(const QuadCurveSet& curves, std::span<const int> lut) {
    // Each call replaces headerInfo. Within one resampling the levels are the same for all
    // components, so the lines come out the same each time.
    headerInfo = headerBlock(QTRHeader, profileName, names, lut.size());
    return sampled(curves, lut);
}

std::optional<InkPredictorEncoder> InkPredictorEncoder::make(const EncodableProfile& profile,
                                                             std::optional<std::string> profileName) {
    InkPredictorEncoder e;
    if (!takeProfile(e, e.originals, profile, std::move(profileName))) return std::nullopt;
    // The blends in encode() read components 0 to 3 by index.
    if (e.originals.size() < 4) return std::nullopt;
    for (const auto& component : e.originals)
        if (component.size() > 8) return std::nullopt;
    // Blends run over the channels of the first component. If a later one lacked such a channel,
    // its share of the mix would silently count as 0.
    for (size_t k = 1; k < 4; ++k)
        if (e.originals[k].size() < e.originals[0].size()) return std::nullopt;
    e.subCurves = e.resampleSubCurves(nSteps::n11);
    e.encodedQuad = e.encode();
    return e;
}

// With four components the ramps take 11 + 3 x 10 = 41 values and the blends 34 x 7 = 238, so a
// channel holds 279 and padding adds nothing. Channels that no component has stay empty, which
// encodedQuadMarkers() relies on when it counts the used ones.
QuadCurveSet InkPredictorEncoder::encode() const {
    QuadCurveSet channels(8);
    for (const auto& component : subCurves)
        for (size_t c = 0; c < component.size() && c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), component[c].begin(), component[c].end());
    if (originals.size() >= 4) {
        const size_t channelCount = std::min(originals[0].size(), channels.size());
        auto at = [&](size_t k, size_t c, int level) {
            const auto& curve = originals[k];
            if (c >= curve.size() || static_cast<size_t>(level) >= curve[c].size()) return 0.0;
            return curve[c][static_cast<size_t>(level)];
        };
        // The order is part of the layout: all seven levels of one blend come before the next
        // blend. The first value appended is 0.75 of component 0 plus 0.25 of component 1, both at
        // level 32, taken from the full curves and not from the sampled ramps.
        for (const auto& f : inkCombinations)
            for (int level : lut8)
                for (size_t c = 0; c < channelCount; ++c)
                    channels[c].push_back(f[0] * at(0, c, level) + f[1] * at(1, c, level) + f[2] * at(2, c, level) +
                                          f[3] * at(3, c, level));
    }
    padToQuadLength(channels);
    return channels;
}

std::vector<QuadCurveSet> InkPredictorEncoder::resampleSubCurves(nSteps steps) {
    std::vector<QuadCurveSet> out;
    out.reserve(originals.size());
    for (size_t k = 0; k < originals.size(); ++k) {
        std::span<const int> lut;
        switch (steps) {
        case nSteps::n51: lut = lut51; break;
        case nSteps::n8: lut = lut8; break;
        // Just the first ramp starts at level 0. The others leave it out, so the unprinted step is
        // not repeated for each component.
        case nSteps::n11: lut = k == 0 ? std::span<const int>(lut11) : std::span<const int>(lut11noWhite); break;
        default: lut = lut21; break;
        }
        out.push_back(sampleCurves(originals[k], lut));
    }
    return out;
}

QuadCurveSet InkPredictorEncoder::sampleCurves(const QuadCurveSet& curves, std::span<const int> lut) {
    headerInfo = headerBlock(QTRHeader, profileName, names, lut.size());
    return sampled(curves, lut);
}

}  // namespace palomir
