#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace palomir {

class FileWriteError : public std::runtime_error {
public:
    FileWriteError(std::filesystem::path path, const std::string& reason);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes to a temporary file in the same folder, fsyncs and renames it into place.
// On any failure the previous file is untouched and FileWriteError names the path and reason.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; throws FileReadError (a std::runtime_error naming path and reason).
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string readFile(const std::filesystem::path& path);

}  // namespace palomir
