#pragma once

// The rules of edited copies and of the close prompts, without widgets.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/alert_service.h"

namespace palomir {

// The file of each source's edited copy in `folder`, in order: "<name>-edited.tif", else
// "<name>-edited-2.tif", "-3" … for the first name that neither `exists` nor an earlier copy
// of the list takes.
std::vector<std::filesystem::path> editedCopyPaths(const std::filesystem::path& folder,
                                                   const std::vector<std::filesystem::path>& sources,
                                                   const std::function<bool(const std::filesystem::path&)>& exists);

// The question before a layout window closes: none for an empty sheet; with edited images
// the save question (first button saves), else "Close this layout?".
std::optional<Alert> closeLayoutAlert(std::size_t imageCount, std::size_t editedCount);

// The alert's text naming the copies that failed.
std::string failedCopiesText(const std::vector<std::string>& names);

}  // namespace palomir
