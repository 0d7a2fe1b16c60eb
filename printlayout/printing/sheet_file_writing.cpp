// libvips brings in GLib, whose headers come before any Qt header.
#include "printlayout/printing/sheet_file_writing.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "platform/graphics/bitmap_files.h"
#include "sheet/render_cancellation.h"
#include "sheet/sheet_renderer.h"

namespace palomir {

// Takes over the pixel buffer, so the caller must not use the sheet's data afterwards. A channel
// count other than one is treated as four.
void writeSheetBitmap(SheetBitmap&& sheet, const std::filesystem::path& path, SheetFileFormat format) {
    const bool sixteen = sheet.bitsPerComponent == 16;
    Bitmap bitmap;
    bitmap.width = sheet.width;
    bitmap.height = sheet.height;
    if (sheet.channels() == 1) {
        bitmap.format = sixteen ? BitmapFormat::Gray16 : BitmapFormat::Gray8;
        bitmap.bytesPerRow = sheet.bytesPerRow;
        // Grey rows keep their stride, including any padding, so the buffer is handed on without a
        // copy.
        bitmap.data = std::move(sheet.data);
    } else {
        // Drop the alpha in place: each RGB pixel lands at or before where its RGBA one was.
        const std::size_t sample = sixteen ? 2 : 1;
        const std::size_t rgbRow = std::size_t(sheet.width) * 3 * sample;
        std::uint8_t* data = sheet.data.data();
        // Rows and pixels must go in rising order, so that no pixel is overwritten before it is
        // read. With two 8-bit pixels a row and no padding, row 1 moves from byte 8 to byte 6, and
        // its first pixel's source (8 to 10) overlaps its target (6 to 8), hence memmove.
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

// progress must hold a callable, since an empty std::function throws when it is called directly
// below.
bool writeSheetFile(SheetRenderer& renderer, const SheetDocument& document,
                    const std::function<void(std::string_view, double)>& progress, const std::filesystem::path& path,
                    SheetFileFormat format, const std::optional<std::string>& label) {
    const int bits = format == SheetFileFormat::tiff16 ? 16 : 8;
    const PagePixels page = pagePixels(document.layout, 720);
    const BitmapFileType type = format == SheetFileFormat::png8 ? BitmapFileType::png : BitmapFileType::tiff;
    // Made by the first band, whose channels and depth decide the file's format. Still empty after
    // rendering means that no band came, which counts as failure.
    std::optional<BitmapFileWriter> file;
    std::vector<std::uint8_t> rgb;
    // Cleared by append when a write throws, so the result is false whatever the renderer reports
    // for a run that was stopped.
    bool written = true;
    // Each band goes to the file as soon as it is drawn: the page is never held whole.
    auto append = [&](const SheetBitmap& band, int) {
        try {
            const bool grey = band.channels() == 1;
            const bool sixteen = band.bitsPerComponent == 16;
            if (!file) {
                const BitmapFormat shape = grey ? (sixteen ? BitmapFormat::Gray16 : BitmapFormat::Gray8)
                                                : (sixteen ? BitmapFormat::RGB16 : BitmapFormat::RGB8);
                // A calibration sheet comes as one band of the whole page.
                file.emplace(path, type, shape, band.width, std::max(band.height, page.height));
            }
            if (grey) {
                file->writeRows(band.data.data(), band.height, band.bytesPerRow);
                return true;
            }
            // RGBA loses its (opaque) alpha, a few rows at a time.
            constexpr int kRows = 64;
            const std::size_t sample = sixteen ? 2 : 1;
            const std::size_t rgbRow = std::size_t(band.width) * 3 * sample;
            // The buffer lives outside the lambda, so later bands reuse its memory. It holds 64
            // rows at most, or fewer for a shorter band.
            rgb.resize(rgbRow * std::size_t(std::min(kRows, band.height)));
            // A band of 150 rows goes out as 64, 64 and 22. Here memcpy is enough, because source
            // and target are separate buffers.
            for (int first = 0; first < band.height; first += kRows) {
                const int count = std::min(kRows, band.height - first);
                for (int y = 0; y < count; ++y) {
                    const std::uint8_t* from = band.row(first + y);
                    std::uint8_t* to = rgb.data() + rgbRow * std::size_t(y);
                    for (int x = 0; x < band.width; ++x)
                        std::memcpy(to + x * 3 * sample, from + x * 4 * sample, 3 * sample);
                }
                file->writeRows(rgb.data(), count, rgbRow);
            }
            return true;
        } catch (const std::exception&) {
            // The exception stops here instead of passing through the renderer; returning false
            // tells it that the band was not taken.
            written = false;
            return false;
        }
    };
    // The resolution passed here must match the one given to pagePixels above, because the file's
    // height is fixed from that page when the first band arrives.
    const bool rendered =
        renderer.renderFinalSheetBands(document, bits, label, scaledExportProgress(progress), 720,
                                       NegativeExporter::grayBandRows(page.width, page.height, 16), append);
    // A cancel that came after the last band still writes nothing.
    if (!rendered || !written || !file || RenderCancellation::currentIsCancelled()) return false;
    progress("Writing file\u2026", 0.96);
    try {
        // The new file takes its place only here; every earlier return drops the writer
        // uncommitted. Since this can still fail, "Done" is reported only afterwards.
        file->commit();
    } catch (const std::exception&) {
        return false;
    }
    progress("Done", 1.0);
    return true;
}

}  // namespace palomir
