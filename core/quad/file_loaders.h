#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/quad/quad_data_file.h"

namespace palomir {

// The shared loaders behind the windows' open panels: one panel setup (one file, no
// folders, no hidden files), one text decoder with its fallbacks, two alerts, and files
// read successfully entered into the recent documents (noteLoadedFile).

std::optional<std::filesystem::path> chooseFileURL(const std::vector<std::string>& allowedTypes,
                                                   const std::string& title = "");
// "Choose a <type> file to open".
std::optional<std::filesystem::path> chooseFileURLOfType(const std::string& type);

// UTF-8; else, when bytes 0xE0-0xFF are at least as many as bytes 0x80-0x9F, Windows-1252
// and then ISO Latin-1; else Mac Roman.
std::optional<std::string> decodeTextData(std::string_view bytes);

// "Can't open <kind> File" with the message; the index of the button pressed (-1 without
// an alert service).
int showCannotOpenAlert(const std::string& kind, const std::string& message);
// The damaged-file message for the file; the error's own text is not shown.
void showReadErrorAlert(const std::string& kind, const std::string& fileName);

// What a load that gave curves had to decide (a marker naming another ink than the header's
// at its place), in one informational alert; nothing when it decided nothing.
void showQuadReadingNotices(const QuadDataFile& file);

// The panel "Choose a quad file", then readQuadFile.
std::shared_ptr<QuadDataFile> openQuadFileWithPanel();
// The file's lines (carriage returns dropped, empty lines kept) and name in a new model;
// the lines are not parsed. Nothing, after the "Quad" alert, when the file cannot be read
// (a FIFO, device or folder, or a file larger than quadFileSizeLimit, is named as such).
std::shared_ptr<QuadDataFile> readQuadFile(const std::filesystem::path& url);

}  // namespace palomir
