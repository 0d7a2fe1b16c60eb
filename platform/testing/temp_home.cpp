/*
 * Makes temporary folders and removes them together with their objects. TempHome also redirects
 * the home variables into its folder and reloads the shared settings, which must follow the
 * redirection to read from the new place. Nested homes have to end in reverse order, since each
 * restores the values it found.
 */
#include "platform/testing/temp_home.h"

#include <stdlib.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/settings.h"

namespace palomir::testing {

namespace {
constexpr std::array<const char*, 5> kVariables = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                   "XDG_RUNTIME_DIR"};

std::atomic<int> liveHomes{0};

std::filesystem::path makeTemp(const char* prefix) {
    // mkdtemp replaces the six X's in place, so the string it was given holds the final name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}
}  // namespace

struct TempHome::Saved {
    std::array<std::optional<std::string>, kVariables.size()> values;
};

TempHome::TempHome() : root_(makeTemp("palomir-home-")), saved_(new Saved) {
    // Matched to kVariables by index, so both lists must keep the same order.
    const std::array<std::filesystem::path, kVariables.size()> paths = {
        root_ / "home", root_ / "data", root_ / "config", root_ / "cache", root_ / "run"};
    for (size_t i = 0; i < kVariables.size(); ++i) {
        // Copied into a string at once, as the setenv below may invalidate the pointer from
        // getenv.
        if (const char* old = getenv(kVariables[i])) saved_->values[i] = old;
        std::filesystem::create_directories(paths[i]);
        setenv(kVariables[i], paths[i].c_str(), 1);
    }
    // The XDG rules demand that the runtime folder be accessible to its owner alone.
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    // The process's settings follow the home, as they would in a process started in it.
    ++liveHomes;
    Settings::shared().reload();
}

TempHome::~TempHome() {
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (saved_->values[i])
            setenv(kVariables[i], saved_->values[i]->c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
    delete saved_;
    // Back in an enclosing test home; the outermost one gives back a real home, whose settings
    // this process never reads.
    if (--liveHomes > 0) Settings::shared().reload();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

TempDir::TempDir() : path_(makeTemp("palomir-test-")) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace palomir::testing
