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

// Who may read a file that a save creates; a replaced file keeps its own permissions.
enum class NewFileAccess {
    usual,      // 0666 less the umask
    ownerOnly,  // 0600: logs and settings, which hold file paths and input data
};

// Writes to a temporary file in the same folder (".NAME.XXXXXX.saving"), fsyncs and renames it
// into place. On any failure the previous file is untouched and FileWriteError names the path
// and reason. Temporary files of the same target that an interrupted save left behind (older
// than this process) are removed once the new file is in place.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         NewFileAccess access = NewFileAccess::usual);

// Reads a whole file; throws FileReadError (a std::runtime_error naming path and reason).
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string readFile(const std::filesystem::path& path);

}  // namespace palomir
