#pragma once

// Turns a printed sheet and its print ticket into a store job with its image rows and
// back, composes the one-line print-conditions label, and makes the history thumbnails.
// Holds no state; everything runs on the caller's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/double_geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"
#include "platform/printing/print_ticket.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"
#include "store/print_job_record.h"

namespace palomir {

class SourceImageCache;
class VarnelDatabase;

struct PrintJobCapture {
    // The caller's knowledge of a source image, by URL, without decoding it.
    using PixelSizeLookup = std::function<std::optional<SizeD>(const URL&)>;
    using SourceDPILookup = std::function<std::optional<SizeD>(const URL&)>;  // width, height in dpi

    struct Job {
        PrintJobRecord record;
        std::vector<PrintJobImage> images;  // in the document's image order
    };

    static constexpr double assumedSourceDPI = 360;

    // Content hashes and thumbnails are left empty for the caller to fill in.
    static Job makeJob(const SheetDocument& document, const PrintTicket& ticket, const std::string& sourceApp,
                       const std::string& status, const PixelSizeLookup& pixelSize, const SourceDPILookup& sourceDPI);
    // Look-ups answered from the cache's stored entries (no decoding, no staleness check).
    static PixelSizeLookup pixelSizeLookup(const SourceImageCache& cache);
    static SourceDPILookup sourceDPILookup(const SourceImageCache& cache);

    // "colour path · media · quality"; none when every part is missing.
    static std::optional<std::string> printConditionsLabel(const SheetDocument& document, const PrintTicket& ticket);

    static std::optional<PrintTicket> printInfo(const PrintJobRecord& job);
    static std::vector<std::string> settingsDrift(const PrintJobRecord& job, const PrintTicket& ticket);

    static std::vector<PlacedImage> placedImages(const std::vector<PrintJobImage>& rows);
    static PlacedImage placedImage(const PrintJobImage& row);
    // A rectangle whose orientation is the other one than the file's upright pixels
    // (beyond 2 %), read from the file's header.
    static bool looksQuarterTurned(const PrintJobImage& row);

    // None when the job's colour profile file is gone.
    static std::optional<SheetDocument> sheetDocument(const PrintJobRecord& job, const std::vector<PrintJobImage>& rows,
                                                      const PrintTicket& ticket);

    // ---- history thumbnails ----

    // Drawn onto opaque white 8-bit sRGB and written as JPEG at round(100 × quality). Grey
    // bitmaps are Gray Gamma 2.2; RGBA is premultiplied. None when encoding fails.
    static std::optional<Blob> jpegData(const Bitmap& bitmap, double quality);
    static std::optional<Blob> jpegData(const SheetBitmap& bitmap, double quality);
    // At most 192 pixels on the longer side, upright, transparency on white, quality 0.8.
    static std::optional<Blob> imageThumbnail(const URL& url);

    // The whole sheet rendered from preview-size sources, 640 pixels on its longer side (at
    // least 24 dpi), toned like its soft proof on a QTR positive sheet, JPEG at 0.8. Without
    // a cache a private one is made for this call. None for a paper that is not positive or
    // a failed render.
    static std::optional<Blob> sheetThumbnail(const SheetDocument& document,
                                              std::shared_ptr<SourceImageCache> cache = nullptr);
    // The rendered sheet's grey levels mapped through the first non-empty soft-proof ramp of
    // the profiles in effect for its images (opaque 8-bit sRGB); none when there is no ramp.
    static std::optional<Bitmap> toneWithSoftProof(const SheetBitmap& rendered, const SheetDocument& document);
    static double sheetThumbnailDPI(const SizeD& paperSize);

    using SheetThumbnailer = std::function<std::optional<Blob>(const SheetDocument&)>;
    // Fills in missing sheet and image thumbnails one statement at a time, skipping every
    // failure; prints one summary line to standard output when anything was done. Sheets go
    // through sheetThumbnail without a cache unless another thumbnailer is given.
    static void backfillThumbnails(const std::shared_ptr<VarnelDatabase>& database);
    static void backfillThumbnails(const std::shared_ptr<VarnelDatabase>& database,
                                   const SheetThumbnailer& sheetThumbnailer);

    static constexpr int imageThumbnailMaxSide = 192;
    static constexpr double sheetThumbnailLongSide = 640;
    static constexpr double sheetThumbnailMinDPI = 24;
    static constexpr int sheetThumbnailPreviewSize = 1600;
    static constexpr double thumbnailQuality = 0.8;
};

}  // namespace palomir
