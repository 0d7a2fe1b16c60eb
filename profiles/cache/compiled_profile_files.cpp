/*
 * Does the file work of the compiled-profile cache on top of the platform's regular-file and
 * atomic-write helpers, turning their refusals and exceptions into plain results.
 */
#include "profiles/cache/compiled_profile_files.h"

#include <string_view>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/regular_file.h"
#include "profiles/cache/plmx_format.h"

namespace palomir::compiled_profile_files {

ReadResult read(const std::filesystem::path& path) {
    auto file = readRegularFile(path, plmxMaximumFileSize);
    if (file) return {ReadOutcome::bytes, std::move(file.bytes)};
    // Kept apart from other refusals because lookup deletes an oversized cache file but leaves an
    // unreadable one alone.
    if (file.refusal == FileRefusal::tooLarge) return {ReadOutcome::tooLarge, {}};
    return {};
}

bool writeAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) noexcept {
    try {
        writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    } catch (...) {
        return false;
    }
}

void removeQuietly(const std::filesystem::path& path) noexcept {
    // The error_code overload does not throw for file system errors, and a file already gone is no
    // error.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::filesystem::path sidecarURL(const std::filesystem::path& profileURL) {
    auto sidecar = profileURL;
    sidecar.replace_extension("plmx");
    return sidecar;
}

}  // namespace palomir::compiled_profile_files
