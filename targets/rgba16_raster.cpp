/*
 * Decodes, converts, turns, warps, measures and encodes images held as interleaved 16-bit RGBA,
 * four samples per pixel with alpha that isn't premultiplied. Decoding goes through vips into that
 * layout, applies the file's orientation and hands back the embedded profile separately, so
 * conversion to sRGB is a later step for the caller. Turns and warps share one idea: for each
 * output pixel a matrix says where to read in the source. Heavy loops are split into bands that
 * write separate rows, and large pixel buffers are recycled through one locked store shared by the
 * process.
 */
#include "targets/rgba16_raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <vips/vips8>

#include "platform/dispatch/parallel_for.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_header.h"
#include "platform/graphics/process_memory_policy.h"

namespace palomir {

namespace {

// 2 MiB, used both as the alignment and as the rounding unit of large buffers.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Large buffers released lately, kept for the next raster of about their size. The scan
// window makes result after result of one size (each turn, flip or de-skew of a scan), and a
// fresh buffer costs a page fault per huge page, for which a busy kernel first compacts
// memory; a kept buffer is written again without one. Kept buffers are handed back to the
// kernel as lazily free, so under memory pressure it takes their pages instead of swapping.
class KeptBuffers {
public:
    // Picks the smallest kept buffer that is big enough but at most half as big again: a request
    // for 8 MiB accepts 8 to 12 MiB. The buffer leaves the list, so ownership passes to the
    // caller. Its old contents are undefined, because the kernel may have taken pages meanwhile.
    void* take(std::size_t bytes) {
        std::lock_guard guard(lock_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->bytes >= bytes && it->bytes <= bytes + bytes / 2 &&
                (best == kept_.end() || it->bytes < best->bytes))
                best = it;
        if (best == kept_.end()) return nullptr;
        void* memory = best->memory;
        kept_.erase(best);
        return memory;
    }

    void keep(void* memory, std::size_t bytes) {
        ::madvise(memory, bytes, MADV_FREE);
        std::lock_guard guard(lock_);
        // At the limit the oldest buffer is freed to make room. std::free is the right partner
        // because these buffers come from aligned_alloc.
        if (kept_.size() == kMostKept) {
            std::free(kept_.front().memory);
            kept_.erase(kept_.begin());
        }
        kept_.push_back({memory, bytes});
    }

private:
    static constexpr std::size_t kMostKept = 2;
    struct Buffer {
        void* memory;
        std::size_t bytes;
    };
    std::mutex lock_;
    std::vector<Buffer> kept_;  // oldest first
};

KeptBuffers& keptBuffers() {
    static KeptBuffers* const buffers = new KeptBuffers();  // never destroyed: rasters may outlive statics
    return *buffers;
}

// Rounds up to whole huge pages, so 5 MiB becomes 6 MiB. aligned_alloc expects a size that is a
// multiple of the alignment, and equal rounding lets nearly equal rasters reuse each other's
// buffers.
std::size_t hugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

// Below 4 MiB the ordinary allocator serves; from there on a kept buffer is tried first. In both
// cases the memory comes back uninitialised, and failure throws bad_alloc.
void* allocateRasterMemory(std::size_t bytes) {
    if (bytes < 2 * kHugePage) return ::operator new(bytes);
    const std::size_t rounded = hugePages(bytes);
    if (void* kept = keptBuffers().take(rounded)) return kept;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory) throw std::bad_alloc();
    // Advice only: without transparent huge pages the buffer works in small pages.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    return memory;
}

// bytes must be the size that was asked for at allocation, since it alone decides which allocator
// gets the memory back. The threshold here and in allocateRasterMemory must therefore stay the
// same.
void releaseRasterMemory(void* memory, std::size_t bytes) noexcept {
    if (bytes < 2 * kHugePage)
        ::operator delete(memory);
    else
        keptBuffers().keep(memory, hugePages(bytes));
}

bool Rgba16Raster::isOpaque() const {
    // Scans run to hundreds of megabytes; the pool reads them in slices, and the first
    // transparent pixel any slice finds ends the others early.
    constexpr std::size_t kSlicePixels = 1 << 20;
    // An empty raster yields no slices and counts as opaque.
    const std::size_t pixels = samples.size() / 4;
    std::atomic<bool> opaque{true};
    auto checkSlice = [&](std::size_t slice) {
        const std::size_t first = slice * kSlicePixels, last = std::min(pixels, first + kSlicePixels);
        for (std::size_t start = first; start < last && opaque.load(std::memory_order_relaxed); start += 4096) {
            // ANDing the alphas leaves 65535 only if each of them is 65535, so a block of 4096
            // pixels needs one comparison at its end. The shared flag is looked at once per block
            // for the same reason.
            std::uint16_t all = 65535;
            for (std::size_t i = start, end = std::min(last, start + 4096); i < end; ++i) all &= samples[i * 4 + 3];
            if (all != 65535) opaque.store(false, std::memory_order_relaxed);
        }
    };
    const std::size_t slices = (pixels + kSlicePixels - 1) / kSlicePixels;
    // A single slice runs on the calling thread, without the cost of handing it to the pool.
    if (slices <= 1) {
        if (slices == 1) checkSlice(0);
    } else {
        parallelFor(slices, checkSlice);
    }
    return opaque.load();
}

namespace {

// A vips view of the raster's memory; the raster must outlive the image.
vips::VImage vipsView(const Rgba16Raster& raster) {
    // vips reads the samples in place and doesn't copy them; the size is given in bytes, two per
    // sample.
    VipsImage* image = vips_image_new_from_memory(raster.samples.data(), raster.samples.size() * 2, raster.width,
                                                  raster.height, 4, VIPS_FORMAT_USHORT);
    if (!image) throw vips::VError();
    // The wrapper takes over the reference, so no unref is needed here.
    vips::VImage view(image);
    return view.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
}

// Computes a four-band 16-bit image straight into a new raster.
Rgba16Raster rasterFromVips(const vips::VImage& image) {
    // The destination is declared as four bands of 16 bits, so any other layout has to be refused
    // before writing.
    if (image.bands() != 4 || image.format() != VIPS_FORMAT_USHORT) throw vips::VError("unexpected raster layout");
    Rgba16Raster out(image.width(), image.height());
    VipsImage* destination = vips_image_new_from_memory(out.samples.data(), out.samples.size() * 2, out.width,
                                                        out.height, 4, VIPS_FORMAT_USHORT);
    if (!destination) throw vips::VError();
    // vips evaluates lazily: this write is where the queued operations really run, so a damaged
    // file may fail only here.
    const int failed = vips_image_write(image.get_image(), destination);
    // Released before the result is checked, so that both outcomes drop the wrapper. The pixels
    // belong to out and stay.
    g_object_unref(destination);
    if (failed) throw vips::VError();
    return out;
}

// Any band layout of 16-bit levels as RGBA: grey repeated, opaque alpha added.
vips::VImage asRGBA16(vips::VImage image) {
    // One or two bands mean grey, and a second or fourth band is alpha. Grey with alpha thus
    // becomes band 0 three times plus band 1. Where there is no alpha, multiplying a band by 0 and
    // adding 65535 makes a constant one of the right size.
    const int bands = image.bands();
    vips::VImage colour = image.extract_band(0, vips::VImage::option()->set("n", bands <= 2 ? 1 : 3));
    if (bands <= 2) colour = vips::VImage::bandjoin(std::vector<vips::VImage>{colour, colour, colour});
    vips::VImage alpha = (bands == 2 || bands == 4) ? image.extract_band(bands - 1)
                                                    : (colour.extract_band(0) * 0 + 65535).cast(VIPS_FORMAT_USHORT);
    return colour.bandjoin(alpha).cast(VIPS_FORMAT_USHORT);
}

// The header read directly from the file has the first say, then the tag vips reports. Values
// outside 1 to 8 are ignored, and 1 means the pixels are already upright.
int orientationOf(const std::filesystem::path& path, const vips::VImage& image) {
    if (auto header = readImageHeader(path); header && header->orientation >= 1 && header->orientation <= 8)
        return header->orientation;
    if (image.get_typeof(VIPS_META_ORIENTATION) != 0) {
        const int o = image.get_int(VIPS_META_ORIENTATION);
        if (o >= 1 && o <= 8) return o;
    }
    return 1;
}

}  // namespace

// Returns the pixels in the file's own colours with its profile bytes beside them, empty if it has
// none. Files that can't be read and files whose layout isn't supported are told apart by the
// error's kind.
DecodedRaster decodeRasterUnconverted(const std::filesystem::path& path, std::int64_t maxPixels) {
    using Kind = RasterDecodeError::Kind;
    const auto file = ImageFile::open(path);
    if (!file) throw RasterDecodeError(Kind::unreadable, "not an image file");
    DecodedRaster decoded;
    int orientation = 1;
    try {
        vips::VImage image = file->load(vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM)->set("fail", true));
        // The product is formed in 64 bits, so large dimensions can't overflow it, and the test
        // comes before a raster of that size is allocated.
        if (static_cast<std::int64_t>(image.width()) * image.height() > maxPixels)
            throw RasterDecodeError(Kind::unreadable, "too many pixels");
        const VipsInterpretation interpretation = image.interpretation();
        const bool colourSpaceOK =
            interpretation != VIPS_INTERPRETATION_CMYK && interpretation != VIPS_INTERPRETATION_LAB &&
            interpretation != VIPS_INTERPRETATION_LABQ && interpretation != VIPS_INTERPRETATION_LABS &&
            interpretation != VIPS_INTERPRETATION_XYZ && interpretation != VIPS_INTERPRETATION_LCH &&
            interpretation != VIPS_INTERPRETATION_CMC && interpretation != VIPS_INTERPRETATION_YXY &&
            interpretation != VIPS_INTERPRETATION_HSV;
        const VipsBandFormat format = image.format();
        if (!colourSpaceOK || image.bands() > 4 || (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT))
            throw RasterDecodeError(Kind::unsupportedLayout, "neither grey nor RGB");
        if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
            const void* data = nullptr;
            std::size_t length = 0;
            // The blob belongs to the image, so its bytes are copied out while the image still
            // exists.
            if (vips_image_get_blob(image.get_image(), VIPS_META_ICC_NAME, &data, &length) == 0 && data)
                decoded.iccProfile.assign(static_cast<const char*>(data), length);
        }
        orientation = orientationOf(path, image);
        // A factor of 257 spreads 8-bit levels over the full range: 255 becomes 65535 and 128
        // becomes 32896. asRGBA16 casts the product back to 16 bits.
        if (format == VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_USHORT) * 257;
        decoded.raster = rasterFromVips(asRGBA16(image));
    } catch (const vips::VError& error) {
        vips_error_clear();
        // The vips error buffer is global and keeps growing, so it is cleared as the failure
        // becomes a decode error.
        throw RasterDecodeError(Kind::unreadable, error.what());
    }
    if (orientation != 1) decoded.raster = orientRaster(decoded.raster, orientation);
    return decoded;
}

// Built on first use and kept for the life of the process; the language guarantees that concurrent
// first calls build it once.
const std::string& srgbProfileBytes() {
    static const std::string bytes = [] {
        ColorProfile profile = color_profiles::sRGB();
        // Version 2 so that every reader of embedded profiles, older ones included, takes it.
        cmsSetProfileVersion(profile.handle(), 2.1);
        cmsUInt32Number size = 0;
        // The first call, with no buffer, only reports the size needed; the second fills the
        // string.
        cmsSaveProfileToMem(profile.handle(), nullptr, &size);
        std::string out(size, '\0');
        cmsSaveProfileToMem(profile.handle(), out.data(), &size);
        out.resize(size);
        return out;
    }();
    return bytes;
}

// Gives nothing when the profile can't be read or the conversion fails; the source raster is left
// unchanged either way.
std::optional<Rgba16Raster> convertRasterToSRGB(const Rgba16Raster& raster, std::string_view iccProfile) {
    auto profile = color_profiles::fromICC(iccProfile);
    if (!profile) return std::nullopt;
    const bool grey = cmsGetColorSpace(profile->handle()) == cmsSigGrayData;
    try {
        vips::VImage view = vipsView(raster);
        // A grey profile needs grey input, while the raster stores grey repeated over three bands.
        // Band 0 and alpha are therefore passed on alone, and asRGBA16 repeats the result again
        // afterwards.
        if (grey)
            view = view.extract_band(0)
                       .bandjoin(view.extract_band(3))
                       .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
        Image converted = color_profiles::toSRGB(Image(view), iccProfile);
        vips::VImage out = converted.vips();
        // The cast cuts off the fraction, so adding a half first rounds to nearest: 99.6 becomes
        // 100.1 and then 100.
        if (out.format() != VIPS_FORMAT_USHORT) out = (out + 0.5).cast(VIPS_FORMAT_USHORT);
        return rasterFromVips(asRGBA16(out));
    } catch (const ImageError&) {
        return std::nullopt;
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

// m maps an output pixel to its source: sx = m[0]x + m[1]y + m[2] and sy = m[3]x + m[4]y + m[5].
// The result starts uninitialised, so the loops must write each pixel, with transparent black
// where the source has nothing.
Rgba16Raster permuteRaster(const Rgba16Raster& in, int outWidth, int outHeight, const std::array<int, 6>& m) {
    Rgba16Raster out = Rgba16Raster::uninitialized(outWidth, outHeight);
    // A quarter turn reads the source down its columns: square tiles keep those reads within
    // the cache, and bands of tiles go to the pool.
    constexpr int kTile = 64;
    // Rounded up so that a short last band is counted: 100 rows make two bands, the second of 36
    // rows.
    const std::size_t bands = (static_cast<std::size_t>(outHeight) + kTile - 1) / kTile;
    parallelFor(
        bands,
        [&](std::size_t band) {
            const int y0 = static_cast<int>(band) * kTile, y1 = std::min(outHeight, y0 + kTile);
            for (int x0 = 0; x0 < outWidth; x0 += kTile) {
                const int x1 = std::min(outWidth, x0 + kTile);
                for (int y = y0; y < y1; ++y) {
                    std::uint16_t* dst = out.pixel(x0, y);
                    auto sourceX = [&](int x) {
                        return static_cast<long>(m[0]) * x + static_cast<long>(m[1]) * y + m[2];
                    };
                    auto sourceY = [&](int x) {
                        return static_cast<long>(m[3]) * x + static_cast<long>(m[4]) * y + m[5];
                    };
                    auto inside = [&](int x) {
                        const long sx = sourceX(x), sy = sourceY(x);
                        return sx >= 0 && sy >= 0 && sx < in.width && sy < in.height;
                    };
                    // The map is linear, so a row of a tile whose two ends land inside the source
                    // lies inside it all along: the source pixel then moves by one fixed step.
                    if (inside(x0) && inside(x1 - 1)) {
                        const std::uint16_t* first =
                            in.pixel(static_cast<int>(sourceX(x0)), static_cast<int>(sourceY(x0)));
                        // One pixel to the right in the output moves m[3] rows and m[0] columns in
                        // the source. For orientation 6 that is one row up, a step of -4 times the
                        // width in samples. Each copy moves 8 bytes, one whole pixel.
                        const std::ptrdiff_t step = (static_cast<std::ptrdiff_t>(m[3]) * in.width + m[0]) * 4;
                        for (int k = 0; k < x1 - x0; ++k) std::memcpy(dst + k * 4, first + k * step, 8);
                        continue;
                    }
                    // Tile rows that reach outside the source are tested pixel by pixel, and dst
                    // advances for the skipped pixels too.
                    for (int x = x0; x < x1; ++x, dst += 4) {
                        if (inside(x))
                            std::memcpy(dst, in.pixel(static_cast<int>(sourceX(x)), static_cast<int>(sourceY(x))), 8);
                        else
                            std::memset(dst, 0, 8);
                    }
                }
            }
        },
        rasterLoopThreads());
    return out;
}

// Takes the EXIF orientation values. 5 to 8 swap width and height. Under 6, a source 4 wide and 3
// high becomes 3 wide and 4 high, and output (0, 0) reads source (0, 2): the bottom-left pixel
// moves to the top left, a clockwise quarter turn. 1 and unknown values return a plain copy.
Rgba16Raster orientRaster(const Rgba16Raster& in, int orientation) {
    const int w = in.width, h = in.height;
    switch (orientation) {
    case 2: return permuteRaster(in, w, h, {-1, 0, w - 1, 0, 1, 0});
    case 3: return permuteRaster(in, w, h, {-1, 0, w - 1, 0, -1, h - 1});
    case 4: return permuteRaster(in, w, h, {1, 0, 0, 0, -1, h - 1});
    case 5: return permuteRaster(in, h, w, {0, 1, 0, 1, 0, 0});
    case 6: return permuteRaster(in, h, w, {0, 1, 0, -1, 0, h - 1});
    case 7: return permuteRaster(in, h, w, {0, -1, w - 1, -1, 0, h - 1});
    case 8: return permuteRaster(in, h, w, {0, -1, w - 1, 1, 0, 0});
    default: return in;
    }
}

namespace {

// Clamping comes before the cast, because converting an out-of-range double to an integer is
// undefined.
std::uint16_t roundedLevel(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::floor(v + 0.5), 0.0, 65535.0));
}

// Bilinear reading at (sx, y0 + fy) with alpha premultiplied: neighbours outside the raster
// count as transparent, so an edge fades out rather than smearing its colour outwards.
void sampleBilinear(const Rgba16Raster& in, double sx, double sy, std::uint16_t* out) {
    // Rounding down, not towards zero, matters left of the raster: -0.5 gives column -1 and a
    // fraction of 0.5, so column 0 still counts by half.
    const double floorX = std::floor(sx), floorY = std::floor(sy);
    const int x0 = static_cast<int>(floorX), y0 = static_cast<int>(floorY);
    const double fx = sx - floorX, fy = sy - floorY;
    // In the order top left, top right, bottom left, bottom right, adding up to 1. Fractions 0.25
    // across and 0.5 down give 0.375, 0.125, 0.375, 0.125.
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < in.width && y0 + 1 < in.height) {
        const std::uint16_t* p[4] = {in.pixel(x0, y0), in.pixel(x0 + 1, y0), in.pixel(x0, y0 + 1),
                                     in.pixel(x0 + 1, y0 + 1)};
        // With four opaque neighbours the alpha factors cancel out, so colours can be blended
        // directly. This is the shortcut for the interior of ordinary scans.
        if ((p[0][3] & p[1][3] & p[2][3] & p[3][3]) == 65535) {
            for (int c = 0; c < 3; ++c)
                out[c] = roundedLevel(weights[0] * p[0][c] + weights[1] * p[1][c] + weights[2] * p[2][c] +
                                      weights[3] * p[3][c]);
            out[3] = 65535;
            return;
        }
    }
    double sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the column and bit 1 the row, which matches the order of the weights.
        const int x = x0 + (k & 1), y = y0 + (k >> 1);
        if (x < 0 || y < 0 || x >= in.width || y >= in.height) continue;
        const std::uint16_t* p = in.pixel(x, y);
        const double w = weights[k] * p[3];
        sum[0] += w * p[0];
        sum[1] += w * p[1];
        sum[2] += w * p[2];
        sum[3] += w;
    }
    // Nothing is written when nothing is seen, so the caller must have cleared the pixel
    // beforehand, as warpRaster does for its rows.
    if (!(sum[3] > 0)) return;
    const std::uint16_t alpha = roundedLevel(sum[3]);
    if (alpha == 0) return;
    // Dividing by the summed alpha undoes the premultiplication. If half the weight falls outside
    // an opaque raster, alpha becomes 32768 and the colour stays that of the neighbours inside.
    for (int c = 0; c < 3; ++c) out[c] = roundedLevel(sum[c] / sum[3]);
    out[3] = alpha;
}

}  // namespace

// m is a 3 by 3 matrix in row order that leads from output pixels back to source positions. An
// empty shouldStop means the warp can't be cancelled; otherwise it is called from several pool
// threads at once and has to allow for that. A cancelled warp returns nothing rather than a
// partial image.
std::optional<Rgba16Raster> warpRaster(const Rgba16Raster& in, int outWidth, int outHeight,
                                       const std::array<double, 9>& m, const std::function<bool()>& shouldStop) {
    if (shouldStop && shouldStop()) return std::nullopt;
    Rgba16Raster out = Rgba16Raster::uninitialized(outWidth, outHeight);
    // Bands of rows go to the pool as they come, on rasterLoopThreads() threads. Each band
    // writes only its own rows of the result.
    constexpr int kBandRows = 16;
    const std::size_t bands = (static_cast<std::size_t>(outHeight) + kBandRows - 1) / kBandRows;
    std::atomic<bool> stopped{false};
    parallelFor(
        bands,
        [&](std::size_t band) {
            // Bands still waiting when a stop is noticed return at once, so cancelling takes about
            // as long as the bands already under way.
            if (stopped.load(std::memory_order_relaxed)) return;
            if (shouldStop && shouldStop()) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const int firstRow = static_cast<int>(band) * kBandRows;
            const int lastRow = std::min(outHeight, firstRow + kBandRows);
            for (int y = firstRow; y < lastRow; ++y) {
                std::uint16_t* row = out.pixel(0, y);
                // Pixels that see nothing of the source stay transparent black.
                std::memset(row, 0, static_cast<std::size_t>(outWidth) * 8);
                for (int x = 0; x < outWidth; ++x) {
                    // The perspective divisor: with w = 2 and a top row that sums to 200, the
                    // source column is 100.
                    const double w = m[6] * x + m[7] * y + m[8];
                    // Behind the horizon nothing of the source is seen.
                    if (!(w > 0)) continue;
                    const double sx = (m[0] * x + m[1] * y + m[2]) / w;
                    const double sy = (m[3] * x + m[4] * y + m[5]) / w;
                    // Positions up to one pixel before the first column or row still touch the
                    // raster with part of their weight. Written as a negated test, so that a NaN
                    // is skipped as well.
                    if (!(sx > -1 && sy > -1 && sx < in.width && sy < in.height)) continue;
                    sampleBilinear(in, sx, sy, row + static_cast<std::size_t>(x) * 4);
                }
            }
        },
        rasterLoopThreads());
    // Asked once more at the end, so a request that arrives during the last bands also discards
    // the result.
    if (stopped.load() || (shouldStop && shouldStop())) return std::nullopt;
    return out;
}

Rgba16Raster mapRasterThroughLUT(const Rgba16Raster& in, const std::vector<std::uint16_t>& lut) {
    // With 65536 entries each possible 16-bit sample is a valid index, so the loop needs no bounds
    // checks.
    if (lut.size() != 65536) throw ImageError("A 16-bit look-up table needs 65536 entries.");
    // Works on a copy, and the fourth sample of each pixel, alpha, isn't looked up.
    Rgba16Raster out = in;
    for (std::size_t i = 0; i < out.samples.size(); i += 4) {
        out.samples[i] = lut[out.samples[i]];
        out.samples[i + 1] = lut[out.samples[i + 1]];
        out.samples[i + 2] = lut[out.samples[i + 2]];
    }
    return out;
}

namespace {

// The most pixels whose 16-bit samples a 32-bit sum holds.
constexpr int kPlainRun = 65536;
constexpr int kPrefetchRows = 4;

void prefetchRow(const std::uint16_t* pixels, int count) {
    const auto* bytes = reinterpret_cast<const char*>(pixels);
    const std::size_t size = static_cast<std::size_t>(count) * 8;
    // Into the second-level cache: a row's worth of lines for several rows outnumbers the
    // first level's outstanding misses, and prefetches beyond those are dropped or stall.
    for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(bytes + offset, 0, 2);
}

}  // namespace

// Returns the mean colour, weighted by alpha and by covered area, as fractions from 0 to 1.
// Nothing comes back for an empty or non-finite rectangle, one that misses the raster, or an area
// that is wholly transparent.
std::optional<std::array<double, 3>> averageRasterArea(const Rgba16Raster& raster, const RectD& r) {
    if (!r.isFinite() || !(r.width > 0) || !(r.height > 0)) return std::nullopt;
    const double x0 = std::max(r.minX(), 0.0), x1 = std::min(r.maxX(), static_cast<double>(raster.width));
    const double y0 = std::max(r.minY(), 0.0), y1 = std::min(r.maxY(), static_cast<double>(raster.height));
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    // Whole pixels that touch the rectangle: x from 2.25 to 5.5 takes columns 2 to 5. Column 2 is
    // covered by 0.75, column 5 by 0.5, and columns 3 and 4 fully.
    const int ix0 = static_cast<int>(std::floor(x0)), ix1 = static_cast<int>(std::ceil(x1));
    const int iy0 = static_cast<int>(std::floor(y0)), iy1 = static_cast<int>(std::ceil(y1));
    double sum[3] = {0, 0, 0};
    double weight = 0;
    auto coverX = [&](int x) { return std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x)); };
    const double firstX = coverX(ix0), lastX = coverX(ix1 - 1);
    // The first few rows are requested up front; inside the loop each row then requests the one
    // four further down.
    for (int y = iy0; y < std::min(iy1, iy0 + kPrefetchRows); ++y) prefetchRow(raster.pixel(ix0, y), ix1 - ix0);
    for (int y = iy0; y < iy1; ++y) {
        // The share of this row inside the rectangle, below 1 only for the top and bottom rows. It
        // scales the row's sums once, at the end.
        const double cy = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        const std::uint16_t* row = raster.pixel(ix0, y);
        // The rows of a rectangle lie a whole image width apart, too far apart for the hardware
        // to guess; asking a few rows ahead keeps a grid read close to a plain pass over the
        // same number of pixels.
        if (y + kPrefetchRows < iy1) prefetchRow(raster.pixel(ix0, y + kPrefetchRows), ix1 - ix0);
        // Whole pixels inside the rectangle add up exactly in integers; the two edge columns
        // count by the part they share with it.
        std::uint64_t a = 0, r = 0, g = 0, b = 0;
        // Runs from the second column to the last but one, because the edge columns are added
        // separately. Rectangles one or two pixels wide skip it.
        for (int start = 1; start < ix1 - ix0 - 1; start += kPlainRun) {
            // The cap keeps the 32-bit sums exact: 65536 * 65535 is 4294901760, just under 2 to
            // the 32nd.
            const int count = std::min(kPlainRun, ix1 - ix0 - 1 - start);
            const std::uint16_t* run = row + static_cast<std::size_t>(start) * 4;
            // Scans are opaque nearly everywhere: a plain sum, which vectorises, settles a run
            // whose alpha adds up to all 65535s, with the same integers the weighted sum gives.
            std::uint32_t plain[4] = {0, 0, 0, 0};
            for (std::size_t i = 0; i < static_cast<std::size_t>(count) * 4; i += 4) {
                plain[0] += run[i];
                plain[1] += run[i + 1];
                plain[2] += run[i + 2];
                plain[3] += run[i + 3];
            }
            if (plain[3] == 65535u * static_cast<std::uint32_t>(count)) {
                a += plain[3];
                // Colour sums carry the factor 65535 that alpha would have contributed, so they
                // can be added to those of the weighted loop.
                r += 65535ull * plain[0];
                g += 65535ull * plain[1];
                b += 65535ull * plain[2];
                continue;
            }
            for (int k = 0; k < count; ++k) {
                const std::uint16_t* p = run + static_cast<std::size_t>(k) * 4;
                const std::uint64_t alpha = p[3];
                a += alpha;
                r += alpha * p[0];
                g += alpha * p[1];
                b += alpha * p[2];
            }
        }
        double rowSum[3] = {static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)};
        double rowWeight = static_cast<double>(a);
        auto edge = [&](const std::uint16_t* p, double cover) {
            const double w = cover * p[3];
            rowSum[0] += w * p[0];
            rowSum[1] += w * p[1];
            rowSum[2] += w * p[2];
            rowWeight += w;
        };
        edge(row, firstX);
        // In a rectangle one pixel wide the first column is also the last, and its cover already
        // accounts for both sides; adding it again would count it twice.
        if (ix1 - ix0 > 1) edge(row + static_cast<std::size_t>(ix1 - ix0 - 1) * 4, lastX);
        for (int c = 0; c < 3; ++c) sum[c] += cy * rowSum[c];
        weight += cy * rowWeight;
    }
    if (!(weight > 0)) return std::nullopt;
    std::array<double, 3> mean;
    // The mean is rounded to a whole 16-bit level before scaling, so 32767.6 is returned as 32768
    // / 65535.
    for (int c = 0; c < 3; ++c) mean[static_cast<std::size_t>(c)] = std::round(sum[c] / weight) / 65535.0;
    return mean;
}

namespace {

// Big-endian 16-bit rows of RGB or RGBA.
std::vector<std::uint8_t> bigEndianRow(const Rgba16Raster& raster, int y, int channels) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(raster.width) * channels * 2);
    const std::uint16_t* p = raster.pixel(0, y);
    std::size_t k = 0;
    for (int x = 0; x < raster.width; ++x, p += 4)
        for (int c = 0; c < channels; ++c) {
            // PNG stores 16-bit samples high byte first. Splitting by shifts gives that order on
            // any host: 0x1234 becomes 0x12, 0x34.
            row[k++] = static_cast<std::uint8_t>(p[c] >> 8);
            row[k++] = static_cast<std::uint8_t>(p[c] & 0xFF);
        }
    return row;
}

}  // namespace

// Writes an opaque raster as RGB and any other as RGBA, and embeds the profile if one is given.
std::string encodePNG16(const Rgba16Raster& raster, std::string_view iccProfile) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw std::runtime_error("PNG writer unavailable");
    png_infop info = png_create_info_struct(png);
    std::string out;
    // libpng reports errors by jumping back to this point with a non-zero value, which is why the
    // clean-up and the throw stand here, ahead of the writing.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    const bool opaque = raster.isOpaque();
    const int channels = opaque ? 3 : 4;
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 16,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!iccProfile.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(iccProfile.data()), static_cast<png_uint_32>(iccProfile.size()));
    // Writes the header chunks, so size, colour type and profile have to be set before it.
    png_write_info(png, info);
    for (int y = 0; y < raster.height; ++y) {
        auto row = bigEndianRow(raster, y, channels);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// The file that libtiff believes it is writing: a growing string and the current offset, reached
// by the callbacks below through the client handle.
struct MemoryTIFF {
    std::string data;
    toff_t position = 0;
};

tsize_t tiffRead(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* m = static_cast<MemoryTIFF*>(h);
    if (m->position >= m->data.size()) return 0;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), m->data.size() - m->position);
    std::memcpy(buffer, m->data.data() + m->position, n);
    m->position += n;
    return static_cast<tsize_t>(n);
}
tsize_t tiffWrite(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* m = static_cast<MemoryTIFF*>(h);
    const auto n = static_cast<std::size_t>(size);
    // Grows the string when a write passes its end; bytes skipped by an earlier seek are filled
    // with zeros. Writes inside the existing data overwrite it, as when libtiff goes back to patch
    // an offset.
    if (m->data.size() < m->position + n) m->data.resize(m->position + n);
    std::memcpy(m->data.data() + m->position, buffer, n);
    m->position += n;
    return size;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<MemoryTIFF*>(h);
    if (whence == SEEK_SET)
        m->position = offset;
    else if (whence == SEEK_CUR)
        m->position += offset;
    else
        m->position = m->data.size() + offset;
    return m->position;
}
// There is nothing to close: the string belongs to the encoder that called TIFFClientOpen and is
// still needed afterwards.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<MemoryTIFF*>(h)->data.size(); }
// Returning 0 says that mapping isn't available, so libtiff falls back on the read callback.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

std::string encodeTIFF16(const Rgba16Raster& raster, std::string_view iccProfile) {
    MemoryTIFF memory;
    TIFF* tif =
        TIFFClientOpen("memory", "w", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap);
    if (!tif) throw std::runtime_error("TIFF writer unavailable");
    const bool opaque = raster.isOpaque();
    const int channels = opaque ? 3 : 4;
    // The chain stops at the first field that is refused. Order matters: the predictor is a field
    // of the LZW codec and so follows the compression, and the default strip size is worked out
    // from the fields set before it.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (ok && !opaque) {
        // Declares alpha as unassociated, because the raster's colours aren't multiplied by it.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (ok && !iccProfile.empty())
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(iccProfile.size()), iccProfile.data());
    // Holds one row in the host's byte order, leaving out the fourth sample when the raster is
    // opaque.
    std::vector<uint16_t> row(static_cast<std::size_t>(raster.width) * channels);
    for (int y = 0; ok && y < raster.height; ++y) {
        const std::uint16_t* p = raster.pixel(0, y);
        for (int x = 0; x < raster.width; ++x)
            for (int c = 0; c < channels; ++c) row[static_cast<std::size_t>(x * channels + c)] = p[x * 4 + c];
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // Closing flushes the last strip and writes the directory, so the data is complete only after
    // this. It also comes before the throw, so a failed encoding releases the handle too.
    TIFFClose(tif);
    if (!ok) throw std::runtime_error("TIFF encoding failed");
    return std::move(memory.data);
}

// Levels are rows from the top without padding, so their number must be exactly width times
// height. The resolution is stored in pixels per inch, from which a printing program can derive
// the intended size.
std::string encodeGray8TIFF(int width, int height, const std::vector<std::uint8_t>& levels, double pixelsPerInch) {
    if (levels.size() != static_cast<std::size_t>(width) * height) throw std::runtime_error("TIFF size mismatch");
    MemoryTIFF memory;
    TIFF* tif =
        TIFFClientOpen("memory", "w", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap);
    if (!tif) throw std::runtime_error("TIFF writer unavailable");
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(pixelsPerInch)) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(pixelsPerInch)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    for (int y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tif, const_cast<std::uint8_t*>(levels.data()) + static_cast<std::size_t>(y) * width,
                               static_cast<uint32_t>(y), 0) == 1;
    TIFFClose(tif);
    if (!ok) throw std::runtime_error("TIFF encoding failed");
    return std::move(memory.data);
}

}  // namespace palomir
