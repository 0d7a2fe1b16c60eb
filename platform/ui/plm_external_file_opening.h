#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace palomir {

// A screen that takes files handed over from outside (file manager, command line, a
// second launch). The accepted set belongs to the screen's type: implementations return
// one static set.
class PLMExternalFileOpening {
public:
    virtual ~PLMExternalFileOpening() = default;
    // Lower-case extensions without the dot.
    virtual const std::set<std::string>& acceptedFileExtensions() const = 0;
    // True when the screen took the file.
    virtual bool openExternalFile(const std::filesystem::path& path) = 0;
};

// What the print layout takes from outside; its screen answers this same set.
inline const std::set<std::string>& printLayoutAcceptedFileExtensions() {
    static const std::set<std::string> extensions{"jpg", "jpeg", "tif", "tiff", "png",  "gif",
                                                  "bmp", "psd",  "vcp", "plmc", "cube", "vdn"};
    return extensions;
}

}  // namespace palomir
