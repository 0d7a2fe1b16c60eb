#pragma once

// Whether a .quad already in a QuadToneRIP curve folder may stay instead of being
// rewritten with freshly fitted channels: its header names the fitted inks in their
// order, or names every fitted ink and suits the printer (the printer's PPD list is the
// file's, or the file's followed by OR and GR; without a PPD list the file's list is one
// of QuadToneRIP's known sets). An unreadable file, or one without a header, is rewritten.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

bool keepExistingQuad(const std::filesystem::path& file, const std::vector<std::string>& fittedInks,
                      const std::optional<std::vector<std::string>>& printerInks);

}  // namespace palomir
