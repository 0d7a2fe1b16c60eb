/*
 * Turns a sheet document into page pixels, either as one bitmap or as a run of bands handed to a
 * sink. Both ways size the page, wrap each placed image in a function that opens, edits and fits
 * it when called, and let the exporter call these and draw the marks. A calibration sheet leaves
 * this path early and is rendered whole. Afterwards the page is probed for black rows and for flat
 * rows inside the image area; the findings are logged and do not fail the render. `lastProbe` is
 * cleared at the start and set only on success, which is why renders on one renderer must not
 * overlap.
 */
#include "sheet/sheet_renderer.h"
#include "sheet/unmanaged_printing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/curves/correction_domain.h"
#include "platform/foundation/numbers.h"
#include "platform/graphics/image.h"
#include "platform/graphics/overlay_mask.h"
#include "sheet/render_cancellation.h"
#include "sheet/tone_edits.h"

namespace palomir {

namespace {
// Shared by the black-row probe and the flat-row check, for whole pages and for bands, so that
// both ways of rendering report the same figures. A page of 7,200 rows is sampled at every 30th
// row.
constexpr int kProbeRows = 240;
// Threads computing one placed image. Each holds buffers of its own for every operation of
// the image's pipeline; past about eight, on a Letter sheet at 720 dpi, more of them add
// memory and no speed.
constexpr int kRenderWorkers = 8;

// Callers may pass no progress function; calling an empty std::function would throw.
void report(const SheetRenderProgress& progress, std::string_view text, double fraction) {
    if (progress) progress(text, fraction);
}

// The curve as the process reads it: stored for its own domain (an absent domain counts
// as negative), turned over for the other.
std::optional<std::vector<double>> processCurve(const std::optional<TileProfile>& profile, bool positiveProcess) {
    if (!profile) return std::nullopt;
    const CorrectionDomain domain = profile->curveDomain.value_or(CorrectionDomain::negative);
    const CorrectionDomain wanted = positiveProcess ? CorrectionDomain::positive : CorrectionDomain::negative;
    if (domain == wanted) return profile->curve;
    // Reached for a profile without a domain in a positive process, for example: it counts as
    // negative, positive is wanted, so the curve is flipped.
    return CorrectionCurveOrientation::flip(profile->curve);
}
}  // namespace

// Turns the sheet's upward y into a top-down row. On a page 100 rows high, a tile 20 high at y =
// 10 starts at row 100 - 10 - 20 = 70. A tile reaching above the paper gives a negative first row.
BufferRows bufferRows(int pageHeight, int y, int height) { return {pageHeight - y - height, height}; }

PagePixels pagePixels(const SheetLayout& layout, double dpi) {
    const double s = dpi / 72.0;
    const double w = std::round(layout.paperSize.width * s), h = std::round(layout.paperSize.height * s);
    // Written as negated comparisons so that NaN fails too; the upper bound keeps the casts to int
    // in range. Failure is a page of 0 × 0, which callers must test for. Letter paper, 612 × 792
    // points, gives 6120 × 7920 at 720 dpi.
    if (!(w >= 1) || !(h >= 1) || !(w < 1e9) || !(h < 1e9)) return {};
    return {static_cast<int>(w), static_cast<int>(h)};
}

std::optional<FittedTile> fitLanczos(const Image& tile, const RectD& target) {
    const int w = tile.width(), h = tile.height();
    if (w < 1 || h < 1 || !target.isFinite() || !(target.width > 0) || !(target.height > 0)) return std::nullopt;
    // The smaller ratio keeps the whole tile inside the target: 3000 × 2000 into 1500 × 1200 gives
    // min(0.5, 0.6) = 0.5, so 1500 × 1000.
    const double k = std::min(target.width / w, target.height / h);
    Image scaled = tile;
    if (std::abs(k - 1) > 1e-4) {
        // A very thin tile could round to zero pixels on its short side: 10000 × 10 scaled by 0.01
        // has a height of 0.1, which is raised to 1.
        const double sw = std::max(1.0, std::round(w * k)), sh = std::max(1.0, std::round(h * k));
        if (!(sw < 1e9) || !(sh < 1e9)) return std::nullopt;
        try {
            scaled = resizeExact(tile, static_cast<int>(sw), static_cast<int>(sh), ResizeKernel::lanczos3);
        } catch (const ImageError&) {
            return std::nullopt;
        }
    }
    // Centres by the size the tile really has after rounding, not by the ideal one. With 1000 rows
    // in a target of 1200, the tile starts 100 rows above the target's lower edge. Whole pixels
    // spare the tile a second resampling.
    const double dx = std::round(target.minX() + (target.width - scaled.width()) * 0.5);
    const double dy = std::round(target.minY() + (target.height - scaled.height()) * 0.5);
    if (!(std::abs(dx) < 1e9) || !(std::abs(dy) < 1e9)) return std::nullopt;
    return FittedTile{scaled, static_cast<int>(dx), static_cast<int>(dy)};
}

Image rotateQuarterTurns(const Image& image, int quarterTurns) {
    return rotateQuarterTurnsClockwise(image, quarterTurns);
}

// The returned function is never empty, even when `progress` is, so the check has to be made
// inside it. The render's final 1.0 arrives as 0.95.
SheetRenderProgress scaledExportProgress(SheetRenderProgress progress) {
    return [progress = std::move(progress)](std::string_view text, double fraction) {
        if (progress) progress(text, fraction * 0.95);
    };
}

SheetRenderer::SheetRenderer(std::shared_ptr<SourceImageCache> cache, SourceDetail sourceDetail)
    : cache(std::move(cache)), sourceDetail(sourceDetail) {}

// Without a cache or a file URL there is no entry, and renderTile then gives no tile.
std::optional<SourceImageCache::Entry> SheetRenderer::entry(const PlacedImage& image) const {
    if (!cache || !image.sourceURL.isFileURL()) return std::nullopt;
    return cache->entry(image.sourceURL.path());
}

// Works in a fixed order: edits, rotation, conversion for the kind of output, mirroring. Edits
// therefore see the picture in its source orientation, and mirroring acts on the turned picture.
std::optional<Image> SheetRenderer::renderTile(const PlacedImage& image, const SheetDocument& document, bool readOnce) {
    const auto source = entry(image);
    // Needed at full detail too, although its preview is then unused: a source the cache cannot
    // supply gives no tile.
    if (!source) return std::nullopt;
    try {
        std::optional<Image> full;
        if (sourceDetail == SourceDetail::full) {
            const std::filesystem::path path = image.sourceURL.path();
            // A strip TIFF or a JPEG opened for random access is decoded whole on its first
            // pixel; a picture turned a quarter needs its rows out of order.
            bool stream = false;
            // Mirroring does not rule out streaming, since a horizontal flip reorders pixels
            // within a row and leaves the order of rows alone.
            if (readOnce && image.quarterTurns() == 0) {
                const auto kind = imageFileKind(path);
                stream = kind == ImageFileKind::tiff || kind == ImageFileKind::jpeg;
            }
            full = stream ? SourceImageCache::openFullForOnePass(path) : SourceImageCache::openFull(path);
            if (!full) return std::nullopt;
        }
        Image tile = full ? *full : source->preview;
        tile = applyEdits(image.edits, tile);
        tile = rotateQuarterTurns(tile, image.rotationQuarterTurns);
        const SheetLayout& layout = document.layout;
        const bool mirror = layout.shouldMirror(image);
        // Colour sheets take the edited picture as it is, with no grey conversion and no curve.
        if (layout.rendersInColor()) return mirror ? flipHorizontal(tile) : tile;
        // Positive output gets the grey picture without the correction curve, even if the image
        // has a profile.
        if (layout.isPositiveOutput()) {
            Image grey = negativeRenderer.grayscale(tile);
            return mirror ? flipHorizontal(grey) : grey;
        }
        const bool positive = document.isPositiveProcess(image);
        // The curve has to be in the domain of the process chosen on the line above; both calls
        // below take it already turned over.
        const auto curve = processCurve(document.effectiveProfile(image), positive);
        return positive ? negativeRenderer.renderPositive(tile, mirror, curve)
                        : negativeRenderer.renderNegative(tile, mirror, curve);
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

std::optional<Image> SheetRenderer::compose(const SheetDocument& document, double dpi) {
    const PagePixels page = pagePixels(document.layout, dpi);
    if (page.width < 1 || page.height < 1) return std::nullopt;
    const double s = dpi / 72.0;
    try {
        // The sheet starts with the channel count of its output, 3 for colour and 1 for grey.
        Image sheet = whitePage(page.width, page.height, document.layout.rendersInColor() ? 3 : 1);
        for (const PlacedImage& image : document.images) {
            const auto tile = renderTile(image, document);
            // An image that cannot be read or fitted is left out and the rest of the sheet is
            // still composed.
            if (!tile) continue;
            const RectD target{image.frame.x * s, image.frame.y * s, image.frame.width * s, image.frame.height * s};
            const auto fit = fitLanczos(*tile, target);
            if (!fit) continue;
            const BufferRows rows = bufferRows(page.height, fit->y, fit->image.height());
            // Images go on in document order, so where frames overlap the later one covers the
            // earlier.
            sheet = insertOpaque(sheet, fit->image, fit->x, rows.first);
        }
        return sheet;
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

namespace {
// The rectangle (pixels, rows from the top) around every placed image on a page `height`
// rows high; none for an empty sheet.
std::optional<RectD> imageArea(const SheetDocument& document, int height, double dpi) {
    if (document.images.empty()) return std::nullopt;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const PlacedImage& image : document.images) {
        minX = std::min(minX, image.frame.minX());
        minY = std::min(minY, image.frame.minY());
        maxX = std::max(maxX, image.frame.maxX());
        maxY = std::max(maxY, image.frame.maxY());
    }
    // Frames that are all without width or height leave no area, and the flat-row check is then
    // skipped just as for an empty sheet.
    if (!(maxX > minX) || !(maxY > minY)) return std::nullopt;
    const double s = dpi / 72.0;
    // The top edge comes from the highest y, because rows count downward. On 7,920 rows at 720 dpi
    // (s = 10), images spanning y = 72 to 720 points start at row 7920 - 7200 = 720 and cover
    // 6,480 rows.
    return RectD{minX * s, height - maxY * s, (maxX - minX) * s, (maxY - minY) * s};
}

void logImageArea(double f, std::string_view label) {
    const std::string percent = formatFixed(f * 100, 1) + "%";
    // With 240 rows examined, five flat ones (2.1%) are logged as an error and four (1.7%) are
    // not.
    if (f > 0.02) {
        exportLog(LogLevel::error, "renderFinalSheet: " + std::string(label) + " \u2014 " + percent +
                                       " of rows INSIDE THE IMAGE AREA are completely flat. "
                                       "Part of the page did not render; printing it would waste the sheet.");
    } else {
        exportLog(LogLevel::info,
                  "renderFinalSheet: " + std::string(label) + " \u2014 image area intact (" + percent + " flat rows)");
    }
}
}  // namespace

void SheetRenderer::checkImageArea(const SheetBitmap& bitmap, const SheetDocument& document, std::string_view label,
                                   double dpi) const {
    const auto area = imageArea(document, bitmap.height, dpi);
    if (area) logImageArea(SheetRenderProbe::flatRowFraction(bitmap, *area, kProbeRows), label);
}

// Any single source of marks is enough. The sheet's own settings are tested first, then each image
// for a caption or trim marks.
bool SheetRenderer::needsOverlays(const SheetDocument& document) {
    const SheetLayout& layout = document.layout;
    if (layout.borderInches > 0 || layout.showRegistrationMarks || layout.showProfileLabels) return true;
    return std::any_of(document.images.begin(), document.images.end(), [](const PlacedImage& image) {
        return image.chartCaption.has_value() || image.markStyle != TrimMarkStyle::none;
    });
}

std::optional<SheetBitmap> SheetRenderer::renderFinalSheet(const SheetDocument& document, int bitsPerComponent,
                                                           const std::optional<std::string>& label,
                                                           const SheetRenderProgress& progress, double dpi) {
    // Cleared before anything can fail, so a failed or cancelled render does not leave the
    // previous sheet's figures behind.
    lastProbe.reset();
    // Calibration sheets carry device values as their files store them: never colour-managed,
    // never resampled smoothly, no marks.
    if (document.layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB) {
        report(progress, "Rendering calibration sheet\u2026", 0.1);
        // Takes neither the bit depth nor the label, and the return below comes before the memory
        // peak is reset.
        auto bitmap = renderCalibrationSheet(document, dpi);
        if (!bitmap) return std::nullopt;
        lastProbe = SheetRenderProbe(*bitmap, kProbeRows);
        if (lastProbe->blackRowFraction > 0.02)
            exportLog(LogLevel::error,
                      "renderFinalSheet: CALIBRATION SHEET IS PARTLY BLACK \u2014 " + lastProbe->summary());
        report(progress, "Done", 1.0);
        return bitmap;
    }

    // A source is decoded into libvips' operation cache while its picture renders; none of
    // that outlives the picture's pass, nor the render.
    struct ReleaseOnExit {
        ~ReleaseOnExit() { releaseCachedOperations(); }
    } release;

    const PagePixels page = pagePixels(document.layout, dpi);
    if (page.width < 1 || page.height < 1) return std::nullopt;
    report(progress, "Compositing\u2026", 0.02);
    // The peak starts at the present footprint, so the memory lines that follow describe this
    // render and not an earlier one.
    resetRenderMemoryPeak(currentMemoryFootprintMiB());
    logRenderMemory("render start");

    // Each picture is opened for its own pass and gone before the next one opens.
    const bool colour = document.layout.rendersInColor();
    // Nothing is opened yet: the exporter calls each entry when it reaches that picture. The
    // entries refer to `document` and must not outlive it.
    const std::vector<NegativeExporter::MakePlacement> placements = this->placements(document, dpi, false);
    logRenderMemory("sheet CIImage composed");

    const bool overlays = needsOverlays(document);
    // Stays empty when the sheet has no marks. Otherwise it captures by reference, which holds
    // because it is only used during the renderPage call below.
    NegativeExporter::Overlay drawMarks;
    if (overlays) drawMarks = [&](SheetBitmap& bitmap) { drawOverlays(bitmap, document, label, dpi, progress); };

    std::optional<SheetBitmap> bitmap;
    if (colour) {
        report(progress, "Rendering color\u2026", 0.1);
        // The empty argument is the progress callback: colour sheets report 0.1 before and 0.9
        // after the call, with no steps in between.
        bitmap = exporter.renderPage(page.width, page.height, 3, bitsPerComponent, placements, kRenderWorkers, {},
                                     drawMarks);
        report(progress, "Rendering color\u2026", 0.9);
    } else {
        bitmap = exporter.renderPage(
            page.width, page.height, 1, bitsPerComponent, placements, kRenderWorkers,
            [&](double fraction) { report(progress, "Rendering sheet\u2026", 0.05 + 0.85 * fraction); }, drawMarks);
    }
    if (!bitmap) return std::nullopt;
    // A cancel that arrives as the page is being finished still discards it, before any probe is
    // stored.
    if (RenderCancellation::currentIsCancelled()) return std::nullopt;

    logRenderMemory("render complete");
    // Must come before logRenderedSheet, which reads `lastProbe` without checking it.
    lastProbe = SheetRenderProbe(*bitmap, kProbeRows);
    checkImageArea(*bitmap, document, "render", dpi);
    logRenderedSheet(document, bitmap->width, bitmap->height, bitsPerComponent);

    report(progress, "Done", 1.0);
    return bitmap;
}

std::vector<NegativeExporter::MakePlacement> SheetRenderer::placements(const SheetDocument& document, double dpi,
                                                                       bool readOnce) {
    const PagePixels page = pagePixels(document.layout, dpi);
    const bool colour = document.layout.rendersInColor();
    const double s = dpi / 72.0;
    std::vector<NegativeExporter::MakePlacement> made;
    for (const PlacedImage& image : document.images) {
        // `image` and `document` are held by reference, so the document must stay alive and its
        // image list unchanged until the last entry has been called. The page size and scale are
        // copied, as they are locals of this function.
        made.push_back([this, &image, &document, s, colour, page, readOnce]() -> std::optional<PagePlacement> {
            const auto tile = renderTile(image, document, readOnce);
            if (!tile) return std::nullopt;
            const RectD target{image.frame.x * s, image.frame.y * s, image.frame.width * s, image.frame.height * s};
            const auto fit = fitLanczos(*tile, target);
            if (!fit) return std::nullopt;
            const BufferRows rows = bufferRows(page.height, fit->y, fit->image.height());
            return PagePlacement{pageTile(fit->image, colour ? 3 : 1), fit->x, rows.first,
                                 static_cast<long long>(tile->width()) * tile->height()};
        });
    }
    return made;
}

// Requires `lastProbe` to be set. Megapixels are rounded down: 6120 × 7920 is logged as 48 Mpx.
void SheetRenderer::logRenderedSheet(const SheetDocument& document, int width, int height, int bits) const {
    const long long megapixels = static_cast<long long>(width) * height / 1'000'000;
    std::string line = "renderFinalSheet: " + std::to_string(width) + "x" + std::to_string(height) + " (" +
                       std::to_string(megapixels) + " Mpx, " + std::to_string(bits) + "-bit" +
                       (needsOverlays(document) ? ", overlays drawn in place" : "") + ") \u2014 " +
                       lastProbe->summary();
    exportLog(LogLevel::info, line);
    if (lastProbe->blackRowFraction > 0.02)
        exportLog(LogLevel::error, "renderFinalSheet: PAGE IS PARTLY BLACK \u2014 " + lastProbe->summary());
}

bool SheetRenderer::renderFinalSheetBands(const SheetDocument& document, int bitsPerComponent,
                                          const std::optional<std::string>& label, const SheetRenderProgress& progress,
                                          double dpi, int bandRows, const BandSink& sink) {
    if (document.layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB) {
        const auto bitmap = renderFinalSheet(document, bitsPerComponent, label, progress, dpi);
        // The whole bitmap goes out as one band at row 0. The tests run left to right, so the sink
        // is not called for a failed or cancelled render.
        return bitmap && !RenderCancellation::currentIsCancelled() && sink(*bitmap, 0);
    }
    lastProbe.reset();
    struct ReleaseOnExit {
        ~ReleaseOnExit() { releaseCachedOperations(); }
    } release;

    const PagePixels page = pagePixels(document.layout, dpi);
    if (page.width < 1 || page.height < 1) return false;
    report(progress, "Compositing\u2026", 0.02);
    resetRenderMemoryPeak(currentMemoryFootprintMiB());
    logRenderMemory("render start");

    const bool colour = document.layout.rendersInColor();
    // Asks for sources to be read once, which suits bands that are made from the top down.
    const std::vector<NegativeExporter::MakePlacement> placements = this->placements(document, dpi, true);

    // Each picture's marks, recorded once and drawn into every band they reach.
    std::vector<OverlayDrawing> marks;
    if (needsOverlays(document))
        for (const PlacedImage& image : document.images) {
            OverlayDrawing drawing;
            recordTileOverlays(drawing, image, document, label, dpi);
            // An image without any marks adds nothing, so that it costs no rasterizing in each
            // band.
            if (!drawing.empty()) marks.push_back(std::move(drawing));
        }
    NegativeExporter::BandOverlay drawMarks;
    if (!marks.empty())
        drawMarks = [&](SheetBitmap& band, int first) {
            for (const OverlayDrawing& drawing : marks) {
                // Rasterized for the rows of this band only, but positioned on the whole page, so
                // a mark crossing a band edge continues in the next band.
                CoverageMask mask = rasterizeOverlay(drawing, page.width, page.height, first, band.height);
                if (mask.coverage.empty()) continue;
                // The mask's top is a page row while the band's data starts at its own row 0. With
                // a band starting at row 512, a mask at row 600 belongs at row 88.
                mask.top -= first;
                applyCoverage(mask, band.data.data(), band.bytesPerRow, band.channels(), band.bitsPerComponent,
                              band.space != SheetBitmap::Space::grayGamma22);
            }
        };

    // The image area is computed from the page height and not from a band's, because the sampler
    // counts in page rows.
    SheetRenderProbe::BandSampler sampler(page.width, page.height, kProbeRows, imageArea(document, page.height, dpi));
    const std::string_view step = colour ? "Rendering color\u2026" : "Rendering sheet\u2026";
    report(progress, step, 0.05);
    const bool rendered = exporter.renderPageBands(
        page.width, page.height, colour ? 3 : 1, bitsPerComponent, placements, kRenderWorkers, bandRows,
        [&](const SheetBitmap& band, int first) {
            // Sampled before the sink receives the band, so the figures include every band that is
            // handed on.
            sampler.add(band, first);
            return sink(band, first);
        },
        [&](double fraction) { report(progress, step, 0.05 + 0.85 * fraction); }, drawMarks);
    // Leaves `lastProbe` empty, as it was cleared above; bands already given to the sink are not
    // taken back.
    if (!rendered || RenderCancellation::currentIsCancelled()) return false;

    logRenderMemory("render complete");
    lastProbe = sampler.probe();
    // No figure comes back for a sheet without an image area, and then no line is logged.
    if (const auto flat = sampler.flatRowFraction()) logImageArea(*flat, "render");
    logRenderedSheet(document, page.width, page.height, bitsPerComponent);
    report(progress, "Done", 1.0);
    return true;
}

}  // namespace palomir
