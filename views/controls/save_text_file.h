#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace palomir {

// Asks where to save a text (a .txt file) and writes it there as UTF-8.
class SaveTextFile {
public:
    std::string fileContentToWrite;
    std::optional<std::string> suggestedName;
    std::function<void(const std::filesystem::path&)> onSaved;

    // Opens the save panel and returns at once. The panel's completion keeps copies of the
    // text and of onSaved, so the caller may drop this object right after. A file that
    // could not be written is reported in an alert, leaves an existing file as it was and
    // calls no onSaved.
    void run() const;
};

}  // namespace palomir
