#include "diagnostics/app_info.h"

#include <mutex>

#include "diagnostics/app_info_values.h"

namespace palomir {

namespace {
std::mutex overrideMutex;
std::optional<AppInfo>& overrideSlot() {
    static std::optional<AppInfo> slot;
    return slot;
}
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
    std::lock_guard lock(overrideMutex);
    if (overrideSlot()) return *overrideSlot();
    return thisBuild();
}

void AppInfo::setOverride(std::optional<AppInfo> info) {
    std::lock_guard lock(overrideMutex);
    overrideSlot() = std::move(info);
}

ScopedAppInfoOverride::ScopedAppInfoOverride(AppInfo info) {
    std::lock_guard lock(overrideMutex);
    previous_ = overrideSlot();
    overrideSlot() = std::move(info);
}

ScopedAppInfoOverride::~ScopedAppInfoOverride() { AppInfo::setOverride(std::move(previous_)); }

}  // namespace palomir
