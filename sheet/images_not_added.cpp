#include "sheet/images_not_added.h"

#include <variant>

#include "platform/foundation/regular_file.h"

namespace palomir {

namespace {

std::string quoted(const std::filesystem::path& file) { return "\u201c" + file.filename().string() + "\u201d"; }

}  // namespace

std::string imageNotAddedReason(const std::filesystem::path& file) {
    auto opened = RegularFile::open(file);
    if (const FileRefusal* refusal = std::get_if<FileRefusal>(&opened))
        return *refusal == FileRefusal::notRegularFile ? "is not a regular file" : "could not be opened";
    return "could not be read as an image; it may be damaged, cut short or of a kind this application does not open";
}

Alert imagesNotAddedAlert(const std::vector<std::filesystem::path>& files) {
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.buttons = {"OK"};
    if (files.size() == 1) {
        alert.messageText = quoted(files[0]) + " was not added";
        alert.informativeText = quoted(files[0]) + " " + imageNotAddedReason(files[0]) + ".";
        return alert;
    }
    alert.messageText = std::to_string(files.size()) + " files were not added";
    for (const auto& file : files) {
        if (!alert.informativeText.empty()) alert.informativeText += "\n";
        alert.informativeText += quoted(file) + " " + imageNotAddedReason(file) + ".";
    }
    return alert;
}

}  // namespace palomir
