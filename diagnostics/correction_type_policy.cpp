/*
 * Picks the correction domain by comparing the whole bundle identifier with this build's, both in
 * ASCII lower case. The first call to current() reads AppInfo and fixes the answer, so an override
 * installed later has no effect on it.
 */
#include "diagnostics/correction_type_policy.h"

#include <string>

#include "diagnostics/app_info.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

CorrectionTypePolicy CorrectionTypePolicy::forBundleIdentifier(std::optional<std::string_view> identifier) {
    const std::string lowered = asciiLowerCased(identifier.value_or(std::string_view{}));
    if (lowered == asciiLowerCased(AppInfo::thisBuildBundleIdentifier)) {
        return {Kind::positiveOnly, true};
    }
    return {Kind::negativeUnlessChecked, false};
}

const CorrectionTypePolicy& CorrectionTypePolicy::current() {
    static const CorrectionTypePolicy policy = forBundleIdentifier(AppInfo::current().bundleIdentifier);
    return policy;
}

}  // namespace palomir
