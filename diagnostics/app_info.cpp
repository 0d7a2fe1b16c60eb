/*
 * Tells which build is running: an installed override replaces the compiled values as a whole, and
 * empty version texts become absent. ScopedAppInfoOverride swaps the shared port's value and puts
 * the previous one back when destroyed, so nested overrides must end in reverse order.
 */
#include "diagnostics/app_info.h"

#include "diagnostics/app_info_values.h"
#include "platform/foundation/port.h"

namespace palomir {

namespace {
Port<AppInfo>& overridePort() { return Port<AppInfo>::shared(); }
std::optional<std::string> nonEmpty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}
}  // namespace

AppInfo AppInfo::thisBuild() {
    return AppInfo{std::string(thisBuildBundleIdentifier), nonEmpty(PALOMIR_APP_VERSION),
                   nonEmpty(PALOMIR_APP_BUILD_NUMBER)};
}

AppInfo AppInfo::current() {
    if (auto info = overridePort().currentShared()) return *info;
    return thisBuild();
}

ScopedAppInfoOverride::ScopedAppInfoOverride(AppInfo info)
    : previous_(overridePort().exchange(std::make_shared<AppInfo>(std::move(info)))) {}

ScopedAppInfoOverride::~ScopedAppInfoOverride() { overridePort().set(std::move(previous_)); }

}  // namespace palomir
