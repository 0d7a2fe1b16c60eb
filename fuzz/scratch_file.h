#pragma once

// A file of the harness's own, in a private folder removed at exit, for readers that take a
// path rather than bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace palomir::fuzzing {

inline const std::filesystem::path& scratchFolder() {
    // Never destroyed: the removal at exit runs after the static objects are gone.
    static const std::filesystem::path* folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "palomir-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data())) ::abort();
        auto* made = new std::filesystem::path(name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// Empties the scratch folder, then writes `data` to `name` in it and returns its path.
inline std::filesystem::path writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder()))
        std::filesystem::remove_all(entry.path());
    const auto path = scratchFolder() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace palomir::fuzzing
