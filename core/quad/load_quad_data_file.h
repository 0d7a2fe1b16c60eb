#pragma once

#include <filesystem>
#include <memory>

#include "core/quad/quad_data_file.h"

namespace palomir {

// A .quad handed to a screen from outside, as plain lines: rawQuadData holds the text
// split at every line feed (carriage returns dropped, a last empty piece kept) and
// fileName the file's name with its extension. Nothing is parsed; the caller reads the
// lines. Null when the file cannot be read or is not UTF-8. Touches no window, so any
// thread may call it.
std::shared_ptr<QuadDataFile> loadQuadDataFile(const std::filesystem::path& path);

}  // namespace palomir
