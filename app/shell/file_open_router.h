#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace palomir {

// A place files from outside can go, chosen by extension.
struct FileOpenDestination {
    std::string name;                                        // unique; the chooser's button title
    std::set<std::string> extensions;                        // lower case, without the dot
    std::function<bool(const std::filesystem::path&)> open;  // true when the file was taken
};

// Decides which window receives a file handed to the application: the key window's
// screen when it takes the extension, else the destinations that list it, with a chooser
// when there are several. Only a file that was taken enters the recent documents.
class FileOpenRouter {
public:
    static FileOpenRouter& shared();

    // A destination whose name is already listed is ignored: the first one wins.
    void addDestination(FileOpenDestination destination);
    const std::vector<FileOpenDestination>& destinations() const { return destinations_; }

    bool open(const std::filesystem::path& path);
    // Whether the key window's screen or a destination takes files of the path's extension.
    bool takes(const std::filesystem::path& path) const;

private:
    bool opened(const std::filesystem::path& path, bool taken);
    std::vector<FileOpenDestination> destinations_;
};

// Brings forward the first linearization window, or opens one, and hands it the file.
bool openFileInLinearizationWindow(const std::filesystem::path& path);

}  // namespace palomir
