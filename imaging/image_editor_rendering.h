#pragma once

// The pixel steps of the image tonal editor's preview that are not tone edits themselves.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/colour/cielab.h"
#include "imaging/gradient_map.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

// The lightness of one ramp with the colour of another: both sorted lightest first, entry i
// takes L* from lightness[i] and a*, b* from chroma[round-half-away(i / max(n − 1, 1) × (m − 1))].
// An empty chroma list gives the lightness list as it is, an empty lightness list the chroma
// list sorted lightest first.
std::vector<CIELab> combineRamps(const std::vector<CIELab>& lightness, const std::vector<CIELab>& chroma);

// Black and white at threshold t (0...1) of the image's Rec. 709 grey, as a 16-bit grey image
// of the same size: grey × 4096 − 4096·t clamped to 0...1, so grey below t gives 0 and grey
// from t + 1/4096 up gives 1.
Image thresholdImage(const Image& image, double t);

// A soft proof as the editor shows it, as 8-bit RGB: the gradient's colours over the image's
// Rec. 709 grey, thresholded at t first when t is given. The bytes are render()'s of
// mapThroughGradient(luminanceImage(x), gradient, false) with x the image or its
// thresholdImage; the threshold, the proof and the step to 8 bits are one table here.
Image displayedSoftProof(const Image& image, const Gradient16& gradient, std::optional<double> threshold);
// That one table: 3 bytes for each of `entries` grey levels (256 for an 8-bit grey, 65536
// for a 16-bit one).
std::vector<std::uint8_t> displayedProofTable(const Gradient16& gradient, int entries, std::optional<double> threshold);
// thresholdImage as render() shows it in RGB, as the same kind of table: black or white.
std::vector<std::uint8_t> displayedThresholdTable(int entries, double t);
// A table of 3 bytes a grey level as greyThrough reads it: each colour in four bytes, so
// that a pixel is one load and one store.
std::vector<std::uint32_t> packedColours(const std::vector<std::uint8_t>& table);

// The soft-proof table of the last ramp, depth and threshold asked for, packed for
// greyThrough, kept while they stay the same: the table holds a colour for each of 65536
// levels, which costs more to build and pack than a preview costs to map through it.
class SoftProofTables {
public:
    // packedColours(displayedProofTable(...)); nothing for an empty ramp.
    const std::vector<std::uint32_t>* table(const std::vector<CIELab>& ramp, int entries,
                                            std::optional<double> threshold);
    // The gradient of the ramp (kept the same way); nothing for an empty ramp.
    const Gradient16* gradient(const std::vector<CIELab>& ramp);
    // How many tables were built so far.
    int builds() const { return builds_; }

private:
    std::vector<CIELab> ramp_;  // empty until a gradient is made
    std::optional<Gradient16> gradient_;
    int entries_ = 0;
    std::optional<double> threshold_;
    std::vector<std::uint32_t> table_;
    int builds_ = 0;
};

// The editor's preview of an 8-bit source as render() shows it in RGB, computed from the
// source's bytes kept in memory: every step is a lookup per level, and the grey is libvips'
// Rec. 709 sum in libvips' own arithmetic, so the bytes are those of the libvips steps
// above, while a preview costs one pass over its pixels and no pipeline of its own.
class PreviewRaster {
public:
    // Nothing unless the source has 8 bits a sample; other depths take the libvips steps.
    static std::optional<PreviewRaster> of(const Image& source);

    // The grey levels a table for greyThrough holds: 256 for the source as it is, 65536
    // for the source through 16-bit levels.
    static int greyEntries(bool toned) { return toned ? 65536 : 256; }

    int width() const { return rgb_.width; }
    int height() const { return rgb_.height; }

    // Each writes the preview's rows at `rows`, `bytesPerRow` apart (at least width × 3;
    // what lies past a row's pixels stays untouched), such as the rows of the picture shown,
    // so that a render is one pass and no buffer in between. Each throws ImageError for a
    // table of the wrong size before it writes anything.

    // render(mapThroughTable(source, levels, 1)) through `shown` = renderedLevels(levels)
    // (256 entries), or the source itself without a table.
    void toned(const std::vector<std::uint8_t>* shown, std::uint8_t* rows, std::size_t bytesPerRow) const;
    // The grey (luminanceImage) of the source through 256 16-bit levels, or of the source
    // itself without them, through packedColours(table) of a table of 3 bytes a grey level,
    // as mapThroughTable(grey, table, 3) shows.
    void greyThrough(const std::vector<std::uint16_t>* levels, const std::vector<std::uint32_t>& colours,
                     std::uint8_t* rows, std::size_t bytesPerRow) const;

private:
    explicit PreviewRaster(Bitmap rgb, bool grey) : rgb_(std::move(rgb)), grey_(grey) {}
    Bitmap rgb_;
    bool grey_;  // one colour band, repeated in rgb_
};

}  // namespace palomir
