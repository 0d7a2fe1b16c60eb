#pragma once

// The sheet written as an image file, rendered as for a print at 720 pixels per inch.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace palomir {

class SheetRenderer;
struct SheetBitmap;
struct SheetDocument;

enum class SheetFileFormat { tiff16, tiff8, png8 };

// Renders the sheet (progress × 0.95), reports "Writing file…" at 0.96 and "Done" at 1.0,
// and writes the file through a temporary file renamed into place, so that a failed render
// or write keeps a file that was there. False when the render gave nothing (failed or
// cancelled) or the file could not be written.
bool writeSheetFile(SheetRenderer& renderer, const SheetDocument& document,
                    const std::function<void(std::string_view, double)>& progress, const std::filesystem::path& path,
                    SheetFileFormat format, const std::optional<std::string>& label);

// A rendered sheet as a file: grey stays grey, RGBA loses its (opaque) alpha. Throws what
// writeBitmapFile throws.
void writeSheetBitmap(SheetBitmap&& sheet, const std::filesystem::path& path, SheetFileFormat format);

}  // namespace palomir
