/*
 * Finds the folder that holds the ImageMagick policy and publishes it through the process
 * environment. A separate check tells whether the variable names that folder. Setting and checking
 * share one lookup, which runs afresh each time, so a policy file that has gone since makes the
 * check fail.
 */
#include "platform/foundation/imagemagick_policy.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/foundation/process_runner.h"

namespace palomir {

namespace {

constexpr const char* kVariable = "MAGICK_CONFIGURE_PATH";

bool holdsPolicy(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "policy.xml", ec);
}

}  // namespace

std::optional<std::filesystem::path> imageMagickPolicyFolder() {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // A program at /usr/bin/app looks in /usr/share/palomir-pro/imagemagick.
        auto beside = (executable.parent_path() / ".." / "share" / "palomir-pro" / "imagemagick").lexically_normal();
        if (holdsPolicy(beside)) return beside;
    }
#ifdef PALOMIR_BUILD_TREE_IMAGEMAGICK_POLICY
    if (holdsPolicy(PALOMIR_BUILD_TREE_IMAGEMAGICK_POLICY))
        return std::filesystem::path(PALOMIR_BUILD_TREE_IMAGEMAGICK_POLICY);
#endif
    return std::nullopt;
}

bool confineImageMagick() {
    const auto folder = imageMagickPolicyFolder();
    if (!folder) return false;
    setEnvironmentForThisProcessOnly(kVariable, folder->string());
    return true;
}

bool imageMagickConfined() {
    const char* value = std::getenv(kVariable);
    if (!value || !*value) return false;
    const auto folder = imageMagickPolicyFolder();
    // Paths compare by spelling, so a symlink to the same folder does not count.
    return folder && *folder == std::filesystem::path(value) && holdsPolicy(*folder);
}

}  // namespace palomir
