#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

enum class SoftProofICCKind { measured, final };

inline constexpr SoftProofICCKind allSoftProofICCKinds[] = {SoftProofICCKind::measured, SoftProofICCKind::final};

std::string_view rawValue(SoftProofICCKind kind);
std::optional<SoftProofICCKind> softProofICCKindFromRawValue(std::string_view raw);
std::string_view title(SoftProofICCKind kind);       // "measured soft proof"
std::string_view fileSuffix(SoftProofICCKind kind);  // "-measured-softproof"

class SoftProofICCError : public std::runtime_error {
public:
    static SoftProofICCError rampTooShort(int count);
    int count() const { return count_; }

private:
    SoftProofICCError(int count, const std::string& message) : std::runtime_error(message), count_(count) {}
    int count_;
};

struct SoftProofICC {
    // A 33-point gray-ramp profile of the ramp (ordered dark to light first) described as
    // "<name> <title>". Throws SoftProofICCError for fewer than 16 entries and passes
    // ICCBuildError on.
    static std::vector<std::uint8_t> profileData(const std::vector<CIELab>& ramp, SoftProofICCKind kind,
                                                 const std::string& name);
    // The source name without ".txt", ".ti3", ".csv", ".icc" (each once, in that order,
    // ignoring case), then the kind's suffix and ".icc".
    static std::string fileName(const std::string& source, SoftProofICCKind kind);
};

}  // namespace palomir
