#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// What names this build: its identifier, version and raw build number. The build's own
// values come from CMake (project version, PALOMIR_BUILD_NUMBER); tests may override them.
struct AppInfo {
    static constexpr std::string_view thisBuildBundleIdentifier = "com.Hollowmere.Palomir-Pro";

    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> version;      // "1.2.3"
    std::optional<std::string> buildNumber;  // absent when the build had none

    // The values compiled into this build.
    static AppInfo thisBuild();
    // The override when one is installed, else thisBuild(). Safe from any thread.
    static AppInfo current();
};

// Installs an AppInfo for the lifetime of the object (tests).
class ScopedAppInfoOverride {
public:
    explicit ScopedAppInfoOverride(AppInfo info);
    ~ScopedAppInfoOverride();
    ScopedAppInfoOverride(const ScopedAppInfoOverride&) = delete;
    ScopedAppInfoOverride& operator=(const ScopedAppInfoOverride&) = delete;

private:
    std::shared_ptr<AppInfo> previous_;
};

}  // namespace palomir
