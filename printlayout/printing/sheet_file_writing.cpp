// libvips brings in GLib, whose headers come before any Qt header.
#include "printlayout/printing/sheet_file_writing.h"

#include <cstring>
#include <exception>

#include "platform/graphics/bitmap_files.h"
#include "sheet/render_cancellation.h"
#include "sheet/sheet_renderer.h"

namespace palomir {

void writeSheetBitmap(SheetBitmap&& sheet, const std::filesystem::path& path, SheetFileFormat format) {
    const bool sixteen = sheet.bitsPerComponent == 16;
    Bitmap bitmap;
    bitmap.width = sheet.width;
    bitmap.height = sheet.height;
    if (sheet.channels() == 1) {
        bitmap.format = sixteen ? BitmapFormat::Gray16 : BitmapFormat::Gray8;
        bitmap.bytesPerRow = sheet.bytesPerRow;
        bitmap.data = std::move(sheet.data);
    } else {
        // Drop the alpha in place: each RGB pixel lands at or before where its RGBA one was.
        const std::size_t sample = sixteen ? 2 : 1;
        const std::size_t rgbRow = std::size_t(sheet.width) * 3 * sample;
        std::uint8_t* data = sheet.data.data();
        for (int y = 0; y < sheet.height; ++y) {
            const std::uint8_t* from = data + sheet.bytesPerRow * std::size_t(y);
            std::uint8_t* to = data + rgbRow * std::size_t(y);
            for (int x = 0; x < sheet.width; ++x) std::memmove(to + x * 3 * sample, from + x * 4 * sample, 3 * sample);
        }
        sheet.data.resize(rgbRow * std::size_t(sheet.height));
        bitmap.format = sixteen ? BitmapFormat::RGB16 : BitmapFormat::RGB8;
        bitmap.bytesPerRow = rgbRow;
        bitmap.data = std::move(sheet.data);
    }
    writeBitmapFile(bitmap, path, format == SheetFileFormat::png8 ? BitmapFileType::png : BitmapFileType::tiff);
}

bool writeSheetFile(SheetRenderer& renderer, const SheetDocument& document,
                    const std::function<void(std::string_view, double)>& progress, const std::filesystem::path& path,
                    SheetFileFormat format, const std::optional<std::string>& label) {
    const int bits = format == SheetFileFormat::tiff16 ? 16 : 8;
    std::optional<SheetBitmap> sheet =
        renderer.renderFinalSheet(document, bits, label, scaledExportProgress(progress), 720);
    // A cancel that came after the last band still writes nothing.
    if (!sheet || RenderCancellation::currentIsCancelled()) return false;
    progress("Writing file\u2026", 0.96);
    bool written = true;
    try {
        writeSheetBitmap(std::move(*sheet), path, format);
    } catch (const std::exception&) {
        written = false;
    }
    progress("Done", 1.0);
    return written;
}

}  // namespace palomir
