#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graphics/image.h"
#include "sheet/sheet_bitmap.h"

namespace palomir {

enum class NegativeFileFormat { tiff16, tiff8, png8 };

// One picture on a page: its pixels as insertOpaque would place them (pageTile: opaque,
// 16-bit, the page's colour bands) and its top-left corner in the page's top-down pixels.
struct PagePlacement {
    Image image;
    int x = 0;
    int y = 0;
    // Pixels of the source the picture is made from (0 when not known): what one row of the
    // picture costs to compute, so the rows computed at once can be chosen from it.
    long long sourcePixels = 0;
};

// Turns a lazy image into a bitmap band by band, so a sheet of several hundred megapixels
// never needs a second full-size buffer. Reads the calling thread's RenderCancellation
// before every band; one thread at a time.
class NegativeExporter {
public:
    using Overlay = std::function<void(SheetBitmap&)>;
    using Progress = std::function<void(double)>;

    // sRGB RGBA, premultiplied alpha last, 8 or 16 bits per component.
    std::optional<SheetBitmap> renderRGB(const Image& image, int bitsPerComponent, const Overlay& overlay = {}) const;
    // Gray Gamma 2.2 without alpha, 8 or 16 bits; progress once per band, the last 1.0.
    std::optional<SheetBitmap> renderGray(const Image& image, int bitsPerComponent, const Progress& progress = {},
                                          const Overlay& overlay = {}) const;
    // A white page with the placements drawn over it in order, as the one image of a white
    // page with each inserted (the same pixels, sRGB RGBA for a three-band page, Gray Gamma
    // 2.2 for a one-band page), but made one placement at a time: each is opened by its
    // `make`, computed straight into its rectangle of the bitmap by at most `workers` threads
    // and released before the next, so only the bitmap and one picture's working set exist.
    // A placement whose `make` gives none is left out. Progress after each band of a picture
    // (at least 64 rows, and as many as cover about 16 Mpx of its source) and after each
    // placement; a cancel is read before each band.
    using MakePlacement = std::function<std::optional<PagePlacement>()>;
    std::optional<SheetBitmap> renderPage(int width, int height, int colourBands, int bitsPerComponent,
                                          const std::vector<MakePlacement>& placements, int workers,
                                          const Progress& progress = {}, const Overlay& overlay = {}) const;

    // The same page made a band of rows at a time, top first, and never held whole: each band
    // (a bitmap of its rows, the page row of its first given) gets the placements' rows, then
    // `overlay`'s marks, and goes to `sink`, which may keep nothing of it. Each placement is
    // made once to learn where it lies and again when the bands reach it; its pixels are then
    // computed in one pass on a thread of its own, written into each band as the band opens,
    // and released once the bands are past its last row, so a source read in one pass from top
    // to bottom is read so. Placements side by side are computed at once and share the
    // `workers` (one read in one pass takes two); one overlapping an earlier one waits for
    // it, and the passes that end in a band are finished and released before a placement
    // lower down starts in it. At most `bandRows` rows a band.
    // Progress once per band, the last 1.0. False when cancelled, a step fails, a placement
    // made again lies elsewhere, or the sink returns false.
    using BandOverlay = std::function<void(SheetBitmap& band, int firstRow)>;
    using BandSink = std::function<bool(const SheetBitmap& band, int firstRow)>;
    bool renderPageBands(int width, int height, int colourBands, int bitsPerComponent,
                         const std::vector<MakePlacement>& placements, int workers, int bandRows, const BandSink& sink,
                         const Progress& progress = {}, const BandOverlay& overlay = {}) const;

    // Grey at 16 bits for tiff16 and 8 otherwise, written by format alone whatever the
    // extension; the file at `path` is replaced only when the new one is complete. A TIFF
    // is written band by band into a temporary file beside it, then renamed into place; a
    // picture whose source is read in one pass, in runs of rows as one pass computes them.
    bool write(const Image& image, const std::filesystem::path& path, NegativeFileFormat format) const;

    static int rgbBandRows(int width, int bitsPerComponent);
    static int grayBandRows(int width, int height, int bitsPerComponent);

private:
    // Where renderGrayBands puts a band: `rows` gives the memory for rows first...first +
    // count (and the bytes between rows; null to stop), `done` takes them once converted.
    struct GrayBandTarget {
        std::function<std::pair<std::uint8_t*, std::size_t>(int first, int count)> rows;
        std::function<void(const std::uint8_t* rows, int count, std::size_t bytesPerRow)> done;
        // `done` may be handed rows already in their final form where the pass computed them,
        // without `rows` being asked for memory to copy them into.
        bool doneTakesComputedRows = false;
    };
    bool renderGrayBands(const Image& image, int bitsPerComponent, const Progress& progress,
                         const GrayBandTarget& target) const;
    // renderGrayBands for a picture whose source is read in one pass (Image::readsInOnePass),
    // which libvips can compute only once, top to bottom: one evaluation whose runs of rows
    // are converted into the memory `rows` gives as they come.
    bool streamGrayRows(const Image& image, int bitsPerComponent, const GrayBandTarget& target) const;

public:
    // Tests force small bands and count the bands computed.
    std::optional<int> bandRowsForTesting;
    std::function<void(int firstRow, int rows)> bandObserverForTesting;
};

}  // namespace palomir
