#pragma once

// The one bitmap of a sheet that is printed, exported or kept as a history thumbnail:
// every placed image edited, rotated, mirrored and (for digital negatives) inverted
// through its curve, fitted into its frame on white paper, with borders, labels,
// captions and marks drawn in place. The page is filled white, then each placed image is
// opened, computed straight into its rectangle of the output bitmap and released (with what
// libvips decoded of it) before the next is opened, so only the bitmap and one image's
// working set exist at a time, however many images the sheet holds.
//
// Pixel space follows the sheet model: origin at the paper's lower-left corner, y
// upward, s = dpi ÷ 72 pixels per point. Bitmaps run top-down; every placement goes
// through bufferRows().

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/digital_negative_renderer.h"
#include "imaging/source_image_cache.h"
#include "platform/graphics/image.h"
#include "sheet/negative_exporter.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"
#include "sheet/sheet_render_probe.h"

namespace palomir {

class OverlayDrawing;

// A tile scaled for its frame and the whole-pixel position of its lower-left corner.
struct FittedTile {
    Image image;
    int x = 0;  // pixels from the page's left edge
    int y = 0;  // pixels from the page's bottom edge
};

// Progress of a render: the step's text and a fraction 0...1, on the rendering thread.
using SheetRenderProgress = std::function<void(std::string_view text, double fraction)>;

// The page rows (top-down, first row and count) that the bottom-up rectangle y...y+height
// occupies on a page `pageHeight` rows high.
struct BufferRows {
    int first = 0;
    int count = 0;
};
BufferRows bufferRows(int pageHeight, int y, int height);

// The page size in pixels at `dpi`: paper size × dpi ÷ 72, rounded half away from zero.
struct PagePixels {
    int width = 0;
    int height = 0;
};
PagePixels pagePixels(const SheetLayout& layout, double dpi);

// Scaled to fit `target` (pixels) and centred on whole pixels; a scale within 1e-4 of 1
// leaves the tile's pixels untouched. None for an empty tile or target.
std::optional<FittedTile> fitLanczos(const Image& tile, const RectD& target);
// Clockwise quarter turns, taken modulo 4 (-1 is 3).
Image rotateQuarterTurns(const Image& image, int quarterTurns);
// What the sheet export passes as progress: the same text, the fraction × 0.95.
SheetRenderProgress scaledExportProgress(SheetRenderProgress progress);

class SheetRenderer {
public:
    enum class SourceDetail { full, preview };

    // The cache is shared with whoever else reads the same sources (the layout window and
    // its canvas); it guards itself.
    explicit SheetRenderer(std::shared_ptr<SourceImageCache> cache, SourceDetail sourceDetail = SourceDetail::full);

    DigitalNegativeRenderer negativeRenderer;
    NegativeExporter exporter;
    std::shared_ptr<SourceImageCache> cache;
    SourceDetail sourceDetail = SourceDetail::full;
    // The black-row probe of the last render that produced a bitmap; cleared when a
    // render starts.
    std::optional<SheetRenderProbe> lastProbe;

    // The sheet at `dpi`, 8 or 16 bits per component: sRGB with premultiplied alpha for
    // colour sheets, Gray Gamma 2.2 otherwise. `label` (the print conditions) follows every
    // profile label. None when cancelled through the thread's RenderCancellation or when
    // any step fails. Renders on one renderer must not overlap.
    std::optional<SheetBitmap> renderFinalSheet(const SheetDocument& document, int bitsPerComponent,
                                                const std::optional<std::string>& label,
                                                const SheetRenderProgress& progress, double dpi = 720);

    // The same sheet made a band of at most `bandRows` rows at a time, top first, each band
    // handed to `sink` (its rows in renderFinalSheet's form, and the page row of its first)
    // once drawn, marks included, so no bitmap of the page is held; a calibration sheet is
    // one band. Placements without a quarter turn of TIFF and JPEG sources are read in one
    // pass from top to bottom. Progress as renderFinalSheet's, "Rendering sheet…" once a
    // band. False when cancelled, a step fails or the sink returns false.
    using BandSink = NegativeExporter::BandSink;
    bool renderFinalSheetBands(const SheetDocument& document, int bitsPerComponent,
                               const std::optional<std::string>& label, const SheetRenderProgress& progress, double dpi,
                               int bandRows, const BandSink& sink);

    // The composed sheet as one lazy image, W × H pixels, or none when the page is empty
    // (what renderFinalSheet draws, one image at a time).
    std::optional<Image> compose(const SheetDocument& document, double dpi);
    // One placed image as it goes onto the sheet, unscaled; none when its source cannot be read.
    // `readOnce`: its pixels will be asked for once, top to bottom, so an unturned TIFF or
    // JPEG source is streamed rather than decoded whole.
    std::optional<Image> renderTile(const PlacedImage& image, const SheetDocument& document, bool readOnce = false);
    // Logs whether the area of the placed images rendered or came out flat.
    void checkImageArea(const SheetBitmap& bitmap, const SheetDocument& document, std::string_view label,
                        double dpi) const;
    // Borders, profile labels, chart captions, trim and registration marks, drawn into the
    // finished bitmap one tile at a time.
    void drawOverlays(SheetBitmap& bitmap, const SheetDocument& document, const std::optional<std::string>& label,
                      double dpi, const SheetRenderProgress& progress);
    // The same marks for one tile, recorded rather than drawn (tests look at them).
    void recordTileOverlays(OverlayDrawing& drawing, const PlacedImage& image, const SheetDocument& document,
                            const std::optional<std::string>& label, double dpi);
    // Whether a sheet needs the overlay pass at all.
    static bool needsOverlays(const SheetDocument& document);

private:
    std::optional<SourceImageCache::Entry> entry(const PlacedImage& image) const;
    std::vector<NegativeExporter::MakePlacement> placements(const SheetDocument& document, double dpi, bool readOnce);
    void logRenderedSheet(const SheetDocument& document, int width, int height, int bitsPerComponent) const;
};

}  // namespace palomir
