#pragma once

#include <optional>
#include <string_view>

namespace palomir {

// In which domain the linearization screen computes its corrections. Fixed for the
// process: computed once, from the bundle identifier, on first use.
struct CorrectionTypePolicy {
    enum class Kind {
        positiveOnly,           // always the positive domain
        negativeUnlessChecked,  // negative unless the positive-gravure box is ticked
    };

    Kind kind = Kind::negativeUnlessChecked;
    bool isKnownProduct = false;

    bool operator==(const CorrectionTypePolicy&) const = default;

    // The rule itself: this build's identifier, in any case, is the known product.
    static CorrectionTypePolicy forBundleIdentifier(std::optional<std::string_view> identifier);
    // The process-wide policy; thread-safe, never changes once computed.
    static const CorrectionTypePolicy& current();
};

}  // namespace palomir
