/*
 * Picks file names for edited copies and words the prompts around closing a layout, from plain
 * values alone. It touches no file itself: the disk is seen only through the caller's `exists`.
 */
#include "printlayout/window/edited_copies.h"

#include <set>

#include "platform/foundation/unicode_text.h"

namespace palomir {

std::vector<std::filesystem::path> editedCopyPaths(const std::filesystem::path& folder,
                                                   const std::vector<std::filesystem::path>& sources,
                                                   const std::function<bool(const std::filesystem::path&)>& exists) {
    std::vector<std::filesystem::path> paths;
    std::set<std::filesystem::path> taken;
    for (const auto& source : sources) {
        // Only the last extension goes, so "two.dots.tif" gives "two.dots-edited.tif", and x.jpg
        // and x.png share the base "x".
        const std::string base = source.stem().string();
        std::filesystem::path candidate = folder / (base + "-edited.tif");
        // `taken` holds names given out in this call, which are not on disk yet: x.jpg then x.png
        // give "x-edited.tif" and "x-edited-2.tif". The counter starts again at 2 for each source.
        for (int counter = 2; taken.count(candidate) || exists(candidate); ++counter)
            candidate = folder / (base + "-edited-" + std::to_string(counter) + ".tif");
        taken.insert(candidate);
        paths.push_back(candidate);
    }
    return paths;
}

std::optional<Alert> closeLayoutAlert(std::size_t imageCount, std::size_t editedCount) {
    if (imageCount == 0) return std::nullopt;
    // The button order matters to callers and tests: here the first button closes, while in the
    // alert below it saves.
    if (editedCount == 0)
        return Alert{AlertStyle::warning,
                     "Close this layout?",
                     "The sheet arrangement will be discarded. Printed jobs are already recorded in Print History.",
                     {"Close", "Cancel"}};
    const bool one = editedCount == 1;
    return Alert{AlertStyle::warning,
                 one ? std::string("Save a copy of your edited image?")
                     : "Save copies of your " + std::to_string(editedCount) + " edited images?",
                 "The tonal edits exist only in this layout \u2014 the original files are never altered. Save edited "
                 "copies as new files now, or the edits are discarded with the sheet.",
                 {one ? "Save Edited Copy\u2026" : "Save Edited Copies\u2026", "Discard Edits and Close", "Cancel"}};
}

std::string failedCopiesText(const std::vector<std::string>& names) {
    return "Failed: " + joinedText(names, ", ") + "\n\nThe layout stays open so the edits are not lost.";
}

}  // namespace palomir
