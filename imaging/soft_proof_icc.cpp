/*
 * Turns a measured grey ramp into the bytes of a soft proof ICC profile and derives the name of
 * its file. The kind, measured or final, selects the stored value, the title put into the profile
 * name and the file suffix.
 */
#include "imaging/soft_proof_icc.h"

#include <algorithm>

#include "imaging/gray_ramp_icc_builder.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

std::string_view rawValue(SoftProofICCKind kind) { return kind == SoftProofICCKind::measured ? "measured" : "final"; }

// Searches through rawValue, so both directions share one spelling. The match is exact and
// case-sensitive; other text gives nothing.
std::optional<SoftProofICCKind> softProofICCKindFromRawValue(std::string_view raw) {
    for (SoftProofICCKind kind : allSoftProofICCKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::string_view title(SoftProofICCKind kind) {
    return kind == SoftProofICCKind::measured ? "measured soft proof" : "final soft proof";
}

std::string_view fileSuffix(SoftProofICCKind kind) {
    return kind == SoftProofICCKind::measured ? "-measured-softproof" : "-final-softproof";
}

SoftProofICCError SoftProofICCError::rampTooShort(int count) {
    return SoftProofICCError(
        count, "A soft proof needs a gray ramp of at least 16 entries; this one has " + std::to_string(count) + ".");
}

std::vector<std::uint8_t> SoftProofICC::profileData(const std::vector<CIELab>& ramp, SoftProofICCKind kind,
                                                    const std::string& name) {
    // Exactly 16 entries pass. The check must come first, since front and back below are undefined
    // on an empty ramp.
    if (ramp.size() < 16) throw SoftProofICCError::rampTooShort(static_cast<int>(ramp.size()));
    std::vector<CIELab> ordered = ramp;
    // Only the two ends are compared: a ramp running from light to dark is reversed as a whole,
    // never sorted.
    if (ordered.front().L > ordered.back().L) std::reverse(ordered.begin(), ordered.end());
    return GrayRampICCBuilder_TRC_LABPCS::build(ordered, name + " " + std::string(title(kind)), 33, std::nullopt);
}

std::string SoftProofICC::fileName(const std::string& source, SoftProofICCKind kind) {
    std::string name = source;
    // Each extension is tried once, in this order, so "ramp.csv.txt" loses both endings, while
    // "ramp.txt.csv" keeps ".txt".
    for (std::string_view extension : {".txt", ".ti3", ".csv", ".icc"}) {
        if (endsWithIgnoringAsciiCase(name, extension)) name.erase(name.size() - extension.size());
    }
    return name + std::string(fileSuffix(kind)) + ".icc";
}

}  // namespace palomir
