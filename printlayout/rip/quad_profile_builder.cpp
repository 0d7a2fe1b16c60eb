/*
 * Fills profile values from curves, ink lists and Lab targets without touching files or queues.
 * The two version-2 builders start from one shared base and then add what is particular to them:
 * device and notes, or measurements. The version-1 preset is filled separately and keeps its names
 * as given. The time is passed in, so equal arguments give equal timestamps.
 */
#include "printlayout/rip/quad_profile_builder.h"

#include <algorithm>

#include "core/quad/curve_names.h"

namespace palomir {

namespace {

// The fields both generated version-2 profiles share.
VarnelChromeProfile generatedProfile(const std::string& curveName, const std::vector<std::vector<double>>& curves,
                                     const std::vector<std::string>& inkList, const std::vector<CIELab>& softProofLab,
                                     TimePoint now) {
    VarnelChromeProfile profile;
    profile.version = 2;
    // Both name fields take the sanitized form, so they cannot differ from each other even when
    // the given curve name has characters that get changed.
    profile.profileName = sanitizedProfileName(curveName);
    profile.name = profile.profileName;
    profile.createdISO8601 = formatDate(now, DatePattern::iso8601, 0);
    profile.kind = VarnelChromeProfile::Kind::quad;
    profile.quadCurves = curves;
    profile.inkList = inkList;
    profile.softProofLab = softProofLab;
    profile.format = "VarnelChromeProfile";
    profile.mode = "grayscale";
    // The curves are held twice: quadCurves keeps the full set in ink-list order, while this map,
    // keyed by label, leaves out channels that lay down no ink.
    profile.inputs = std::map<std::string, InkCurves>{{"Gray", grayInputChannels(inkList, curves)}};
    profile.generator = "Palomir-Pro";
    return profile;
}

}  // namespace

InkCurves grayInputChannels(const std::vector<std::string>& inkList, const std::vector<std::vector<double>>& curves) {
    InkCurves channels;
    // Pairing stops at the shorter list: six inks with four curves give at most four channels, and
    // neither list is read past its end.
    const std::size_t count = std::min(inkList.size(), curves.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto label = curveLabel(inkList[i]);
        const auto& curve = curves[i];
        // A curve needs one value above zero to count. An all-zero curve is skipped, and so is an
        // empty one, for which none_of is true. Inks K, LK, LLK with a zero LK curve give K and
        // LLK.
        if (!label || std::none_of(curve.begin(), curve.end(), [](double v) { return v > 0; })) continue;
        // Assignment, not insertion, is what lets a later channel with the same label replace an
        // earlier one.
        channels[*label] = curve;
    }
    return channels;
}

VarnelChromeProfile installAndPrintProfile(const std::string& curveName, const PredictedQuad& quad,
                                           const VarnelRIPQueue& queue, TimePoint now) {
    VarnelChromeProfile profile = generatedProfile(curveName, quad.curves, quad.inkList, quad.target, now);
    profile.notes = "PLM Predictor output";
    // The device data comes from the queue the profile is meant for, so a profile built for one
    // queue describes that queue's driver, channels and ink codes.
    profile.device = VarnelChromeProfile::VCPDevice{queue.driver, queue.channels, queue.inkCodes};
    return profile;
}

VarnelChromeProfile quadToneRIPPreset(const std::string& profileName, const std::string& curveName,
                                      const std::string& printer, const PredictedQuad& quad, TimePoint now) {
    VarnelChromeProfile preset;
    preset.version = 1;
    // The library name and the curve name stay separate here: the menu shows a file's title but
    // compares the curve name with the preset curve.
    preset.profileName = profileName;
    preset.curveName = curveName;
    preset.createdISO8601 = formatDate(now, DatePattern::iso8601, 0);
    preset.printer = printer;
    preset.kind = VarnelChromeProfile::Kind::quad;
    preset.quadCurves = quad.curves;
    preset.inkList = quad.inkList;
    preset.softProofLab = quad.target;
    return preset;
}

VarnelChromeProfile profileFromQuadData(const std::string& curveName, const std::vector<std::vector<double>>& curves,
                                        const std::vector<std::string>& inkList,
                                        const std::vector<CIELab>& softProofLab,
                                        const std::optional<std::vector<CIELab>>& measuredLab, TimePoint now) {
    VarnelChromeProfile profile = generatedProfile(curveName, curves, inkList, softProofLab, now);
    profile.measuredLab = measuredLab;
    // With measurements, the linearization pairs them with the soft-proof target. Without them it
    // is left unset, so a reader can tell an unmeasured profile from a measured one.
    if (measuredLab) {
        VarnelChromeProfile::VCPLinearization linearization;
        linearization.measured = *measuredLab;
        linearization.target = softProofLab;
        profile.linearization = linearization;
    }
    return profile;
}

}  // namespace palomir
