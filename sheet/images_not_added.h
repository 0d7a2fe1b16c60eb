#pragma once

// The one alert for image files that could not be added to a sheet, naming each file and
// why, so that nothing dropped, opened or handed over vanishes without a word.

#include <filesystem>
#include <vector>

#include "platform/foundation/alert_service.h"

namespace palomir {

// Why a file that did not decode was not added: "is not a regular file", "could not be
// opened", or "could not be read as an image; it may be damaged, cut short or of a kind this
// application does not open". Looks at the file, so call it after the decode failed.
std::string imageNotAddedReason(const std::filesystem::path& file);

// "“NAME” was not added" with its reason, or "N files were not added" with a line for each.
Alert imagesNotAddedAlert(const std::vector<std::filesystem::path>& files);

}  // namespace palomir
