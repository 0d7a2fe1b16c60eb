#include "diagnostics/correction_type_policy.h"

#include <string>

#include "diagnostics/app_info.h"

namespace palomir {

namespace {
std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}
}  // namespace

CorrectionTypePolicy CorrectionTypePolicy::forBundleIdentifier(std::optional<std::string_view> identifier) {
    const std::string lowered = asciiLowercase(identifier.value_or(std::string_view{}));
    if (lowered == asciiLowercase(AppInfo::thisBuildBundleIdentifier)) {
        return {Kind::positiveOnly, true};
    }
    return {Kind::negativeUnlessChecked, false};
}

const CorrectionTypePolicy& CorrectionTypePolicy::current() {
    static const CorrectionTypePolicy policy = forBundleIdentifier(AppInfo::current().bundleIdentifier);
    return policy;
}

}  // namespace palomir
