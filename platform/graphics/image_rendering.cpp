/*
 * Turns libvips pipelines into pixels in memory, and bitmaps into images or JPEG bytes. The
 * libvips paths first build a lazy pipeline in the wanted bands and depth, then run it once:
 * writeRows puts the result into a buffer, while streamRows passes each run of rows to a callback.
 * streamStoredRows goes round that pipeline, reading grey levels from the file and looking them up
 * in a table. Callback state lives on the caller's stack, which holds because the sink calls
 * return only once the pass has ended.
 */
#include "platform/graphics/image_rendering.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/dispatch/hand_over.h"
#include "platform/dispatch/parallel_for.h"
#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

// Where copyStrip writes: bytesPerRow is the step between destination rows, rowBytes the part of
// each row that holds pixels. Bytes between the two belong to the caller and stay untouched.
struct RowTarget {
    std::uint8_t* destination;
    std::size_t bytesPerRow;
    std::size_t rowBytes;
};

// libvips hands the strips over in order, on one thread at a time, ordered by its own locks:
// each strip takes the target over from the one before and hands it on.
int copyStrip(VipsRegion* region, VipsRect* area, void* a) {
    // area->top counts from the top of the whole image, so each strip finds its own place without
    // a running position. One memcpy per row is needed because both the region and the destination
    // may have gaps between rows.
    const auto* target = static_cast<const RowTarget*>(a);
    handOverAcquire(target);
    for (int r = 0; r < area->height; ++r)
        std::memcpy(target->destination + target->bytesPerRow * static_cast<std::size_t>(area->top + r),
                    VIPS_REGION_ADDR(region, area->left, area->top + r), target->rowBytes);
    handOverRelease(target);
    return 0;
}

// Computes the pixels straight into the caller's rows through libvips' threaded sink: in
// one piece when the rows are packed, otherwise strip by strip into rows that may be a
// rectangle of a larger bitmap (no copy of the whole image in between).
void writeRows(const vips::VImage& pixels, VipsBandFormat format, std::uint8_t* destination, std::size_t bytesPerRow) {
    const int width = pixels.width(), height = pixels.height(), bands = pixels.bands();
    // Only the three depths used here are told apart, and anything else counts as one byte. Five
    // RGBA pixels at 16 bits make 5 × 4 × 2 = 40 bytes a row.
    const std::size_t sampleBytes = format == VIPS_FORMAT_FLOAT ? 4 : format == VIPS_FORMAT_USHORT ? 2 : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bands * sampleBytes;
    // A step shorter than a row would make rows overwrite each other and the last one run past the
    // buffer, so it is refused before anything is written.
    if (bytesPerRow < rowBytes) throw ImageError("Unexpected band layout.");
    if (bytesPerRow != rowBytes) {
        RowTarget target{destination, bytesPerRow, rowBytes};
        // Opens the chain that copyStrip continues: the filled-in target is released here before
        // the sink's threads first acquire it.
        handOverRelease(&target);
        const int failed = vips_sink_disc(pixels.get_image(), copyStrip, &target);
        handOverAcquire(&target);  // the rows the strips wrote
        if (failed) throw vips::VError();
        return;
    }
    // The image made here wraps the caller's memory without copying it, so vips_image_write
    // computes directly into the destination. It has no notion of padding, which is why only
    // packed rows come this way.
    VipsImage* memory = vips_image_new_from_memory(destination, rowBytes * static_cast<std::size_t>(height), width,
                                                   height, bands, format);
    if (!memory) throw vips::VError();
    const int failed = vips_image_write(pixels.get_image(), memory);
    // Drops only the wrapper. The pixels stay with the caller, and the reference goes before the
    // check so that a failed write does not leak it.
    g_object_unref(memory);
    if (failed) throw vips::VError();
}

VipsBandFormat formatOf(BitmapFormat format) {
    return format == BitmapFormat::Gray16 || format == BitmapFormat::RGB16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
}

// The pixels of `image` in the bands and depth of `format`.
vips::VImage inFormat(const vips::VImage& image, BitmapFormat format) {
    vips::VImage colour = colourPart(image);
    const bool wantsGrey = format == BitmapFormat::Gray8 || format == BitmapFormat::Gray16;
    // The three bands are weighed before the depth changes, so the sum is taken from the image's
    // own levels rather than from ones already cut to 8 bits.
    if (wantsGrey && colour.bands() == 3) {
        colour = recombine(Image(tagged(colour)), {{0.2126, 0.7152, 0.0722}}).vips();
    } else if (!wantsGrey && colour.bands() == 1) {
        colour = vips::VImage::bandjoin({colour, colour, colour});
    }
    colour = rescaledTo(colour, formatOf(format));
    // Every other format ends here without alpha: transparent pixels keep their stored colour and
    // are not blended with anything.
    if (format != BitmapFormat::RGBA8Premultiplied) return colour;
    const std::optional<vips::VImage> alpha = alphaPart(image);
    // Without an alpha band, a black image times 0 plus 255 gives a constant opaque one. The cast
    // is needed because linear() yields float.
    const vips::VImage a =
        alpha ? rescaledTo(*alpha, VIPS_FORMAT_UCHAR)
              : vips::VImage::black(colour.width(), colour.height()).linear(0.0, 255.0).cast(VIPS_FORMAT_UCHAR);
    // premultiply() works in float, so the result is rounded back to bytes: colour 200 under alpha
    // 128 gives 200 × 128 / 255 = 100.4, stored as 100.
    return roundedTo(colour.bandjoin(a).premultiply(), VIPS_FORMAT_UCHAR);
}

// The error state libjpeg carries through its info->err pointer. `base` must stay the first
// member, because jpegErrorExit casts the pointer to it back to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default ends the process. This one
// formats the text while the library's state is still there, then jumps to the setjmp in
// encodeJPEG, which sees the value 1.
void jpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

}  // namespace

// Counts all samples of a pixel: RGB16 is 3 × 2 = 6. Row sizes, packing and sample16 are derived
// from it, so a new format needs its case here first.
int bytesPerPixel(BitmapFormat format) {
    switch (format) {
    case BitmapFormat::Gray8: return 1;
    case BitmapFormat::Gray16: return 2;
    case BitmapFormat::RGB8: return 3;
    case BitmapFormat::RGB16: return 6;
    case BitmapFormat::RGBA8Premultiplied: return 4;
    }
    return 1;
}

// Meant for the 16-bit formats, where half the bytes per pixel is the channel count. In RGB16, x =
// 2 and channel = 1 lie at byte (2 × 3 + 1) × 2 = 14 of the row. memcpy is used because a byte
// vector's rows promise no alignment for 16-bit reads. The position is not checked against the
// bitmap's size.
std::uint16_t Bitmap::sample16(int x, int y, int channel) const {
    int channels = bytesPerPixel(format) / 2;
    std::uint16_t v;
    std::memcpy(&v, row(y) + (static_cast<std::size_t>(x) * channels + channel) * 2, 2);
    return v;
}
// The inverse of render(): the bitmap's rows are packed, wrapped as a libvips image of matching
// bands and depth, and premultiplied colour is divided by its alpha again.
Image Image::fromBitmap(const Bitmap& bitmap) {
    return guarded([&] {
        int bpp = bytesPerPixel(bitmap.format);
        bool sixteen = bitmap.format == BitmapFormat::Gray16 || bitmap.format == BitmapFormat::RGB16;
        int bands = bitmap.format == BitmapFormat::Gray8 || bitmap.format == BitmapFormat::Gray16 ? 1
                    : bitmap.format == BitmapFormat::RGBA8Premultiplied                           ? 4
                                                                                                  : 3;
        // A Bitmap may have padding after each row, but the libvips image is built from contiguous
        // pixels, so only width × bpp bytes of each row are taken.
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(bitmap.width) * bitmap.height * bpp);
        for (int y = 0; y < bitmap.height; ++y)
            std::memcpy(packed.data() + static_cast<std::size_t>(y) * bitmap.width * bpp, bitmap.row(y),
                        static_cast<std::size_t>(bitmap.width) * bpp);
        VipsBandFormat format = sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        vips::VImage image = memoryCopy(packed.data(), packed.size(), bitmap.width, bitmap.height, bands, format);
        // unpremultiply() yields float, hence the cast back to bytes.
        if (bitmap.format == BitmapFormat::RGBA8Premultiplied) image = image.unpremultiply().cast(VIPS_FORMAT_UCHAR);
        return Image(tagged(image));
    });
}
// inFormat builds the pipeline, and nothing is computed until writeRows runs it into the bitmap's
// own storage.
Bitmap render(const Image& image, BitmapFormat format) {
    return guarded([&] {
        const vips::VImage pixels = inFormat(image.vips(), format);
        Bitmap bitmap;
        bitmap.width = pixels.width();
        bitmap.height = pixels.height();
        bitmap.format = format;
        // Exactly the row size writeRows works out from the bands and depth, so it takes the
        // packed path without copying strips.
        bitmap.bytesPerRow = static_cast<std::size_t>(bitmap.width) * bytesPerPixel(format);
        // Sized before the run because libvips writes straight into this memory.
        bitmap.data.resize(bitmap.bytesPerRow * bitmap.height);
        writeRows(pixels, formatOf(format), bitmap.data.data(), bitmap.bytesPerRow);
        return bitmap;
    });
}

// Looks each level up in a table of 65,536 bytes that is built on the first call. The result has
// the order and length of the input, so an empty input gives an empty result.
std::vector<std::uint8_t> renderedLevels(const std::vector<std::uint16_t>& levels) {
    // Every 16-bit level taken once through the step render() takes from 16 bits to 8
    // (inFormat), one value per pixel; after that a table, not a libvips run per call.
    static const std::vector<std::uint8_t> shown = guarded([] {
        std::vector<std::uint16_t> all(65536);
        for (std::size_t v = 0; v < all.size(); ++v) all[v] = static_cast<std::uint16_t>(v);
        const int count = static_cast<int>(all.size());
        // The levels 0 to 65535 form an image one row high, so the position of each output byte is
        // the level it belongs to.
        const vips::VImage sixteen = memoryCopy(all.data(), all.size() * 2, count, 1, 1, VIPS_FORMAT_USHORT);
        std::vector<std::uint8_t> eight(all.size());
        writeRows(rescaledTo(sixteen, VIPS_FORMAT_UCHAR), VIPS_FORMAT_UCHAR, eight.data(), eight.size());
        return eight;
    });
    std::vector<std::uint8_t> out(levels.size());
    // A 16-bit level can't exceed 65535, the table's last index, so no bounds check is needed.
    for (std::size_t i = 0; i < levels.size(); ++i) out[i] = shown[levels[i]];
    return out;
}

namespace {

// What renderRowsRGBA computes for a region of an image.
vips::VImage rgbaRows(const vips::VImage& region, bool sixteenBit) {
    const int width = region.width(), height = region.height();
    vips::VImage colour = colourPart(region);
    const VipsBandFormat format = sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    if (colour.format() != format) colour = rescaledTo(colour, format);
    // As few operations as possible: each one holds a buffer per worker thread.
    if (colour.bands() == 1) colour = vips::VImage::bandjoin({colour, colour, colour});
    vips::VImage rgba;
    if (hasAlphaBand(region)) {
        vips::VImage alpha = region.extract_band(region.bands() - 1);
        if (alpha.format() != format) alpha = rescaledTo(alpha, format);
        rgba = colour.bandjoin(alpha);
    } else {
        // Opaque is the top level of the output depth, here added as a constant band.
        rgba = colour.bandjoin_const({sixteenBit ? 65535.0 : 255.0});
    }
    if (rgba.format() != format) rgba = rgba.cast(format);
    // writeRows trusts the pipeline's own size and bands, so a layout other than four bands over
    // the requested region stops here, before it reaches the caller's buffer.
    if (rgba.width() != width || rgba.height() != height || rgba.bands() != 4)
        throw ImageError("Unexpected band layout.");
    return rgba;
}

// What renderRowsGrey and renderRowsGreyFloat compute for a region of a one-band image.
vips::VImage greyRows(const vips::VImage& region, VipsBandFormat format) {
    if (region.bands() != 1) throw ImageError("Unexpected band layout.");
    return region.format() != format ? rescaledTo(region, format) : region;
}

// Carries the caller's function through the void pointer of the libvips callback. It only points
// to it, so the function must outlive the pass, which streamRows ensures by waiting for the sink.
struct RunTarget {
    const RowRun* rows;
};

// As copyStrip: the runs come in order, one thread at a time, and each takes the caller's
// function over from the one before.
int handOnRun(VipsRegion* region, VipsRect* area, void* a) {
    const auto* target = static_cast<const RunTarget*>(a);
    handOverAcquire(target);
    const bool goOn = (*target->rows)(static_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, area->left, area->top)),
                                      area->top, area->height, VIPS_REGION_LSKIP(region));
    handOverRelease(target);
    // A nonzero result makes the sink stop and fail, which is how a callback's false turns into an
    // exception in streamRows.
    return goOn ? 0 : -1;
}

}  // namespace

// Crops lazily, so only the requested rows are asked of the pipeline. bytesPerRow must be at least
// width × 4 bytes, or width × 8 at 16 bits; writeRows throws on less.
void renderRowsRGBA(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow) {
    guarded([&] {
        vips::VImage in = image.vips();
        writeRows(rgbaRows(in.crop(0, y, in.width(), height), sixteenBit),
                  sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, destination, bytesPerRow);
        return 0;
    });
}

void renderRowsGrey(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow) {
    guarded([&] {
        vips::VImage in = image.vips();
        if (in.bands() != 1) throw ImageError("Unexpected band layout.");
        const VipsBandFormat format = sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        writeRows(greyRows(in.crop(0, y, in.width(), height), format), format, destination, bytesPerRow);
        return 0;
    });
}

// bytesPerRow counts bytes here too, not floats, so packed rows of 100 pixels need 400.
void renderRowsGreyFloat(const Image& image, int y, int height, float* destination, std::size_t bytesPerRow) {
    guarded([&] {
        vips::VImage in = image.vips();
        if (in.bands() != 1) throw ImageError("Unexpected band layout.");
        writeRows(greyRows(in.crop(0, y, in.width(), height), VIPS_FORMAT_FLOAT), VIPS_FORMAT_FLOAT,
                  reinterpret_cast<std::uint8_t*>(destination), bytesPerRow);
        return 0;
    });
}

// Picks the pipeline for the rendering, then lets the sink pull the whole image through it once.
// The grey renderings accept only a one-band image, which greyRows checks.
void streamRows(const Image& image, RowRendering rendering, const RowRun& rows) {
    guarded([&] {
        const vips::VImage in = image.vips();
        vips::VImage pixels;
        switch (rendering) {
        case RowRendering::rgba8: pixels = rgbaRows(in, false); break;
        case RowRendering::rgba16: pixels = rgbaRows(in, true); break;
        case RowRendering::grey8: pixels = greyRows(in, VIPS_FORMAT_UCHAR); break;
        case RowRendering::grey16: pixels = greyRows(in, VIPS_FORMAT_USHORT); break;
        case RowRendering::greyFloat: pixels = greyRows(in, VIPS_FORMAT_FLOAT); break;
        }
        RunTarget target{&rows};
        handOverRelease(&target);
        const int failed = vips_sink_disc(pixels.get_image(), handOnRun, &target);
        handOverAcquire(&target);  // what the runs' function changed
        if (failed) throw vips::VError();
        return 0;
    });
}

namespace {

// Reads exactly `bytes` or throws. pread may return less than asked, so the loop goes on from
// where it stopped: 5,000 of 8,000 bytes leave 3,000 to read at offset + 5,000. The position is
// passed each time, so the descriptor's own file position is neither used nor moved.
void readFully(int fd, std::uint8_t* into, std::size_t bytes, std::uint64_t offset) {
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, into, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before the strip did, which counts as a failure just like an
        // error.
        if (got <= 0) throw ImageError("The image file could not be read.");
        into += got;
        bytes -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
}

// Maps one row of stored levels through `table`, which needs an entry for every value of Level:
// 256 or 65,536.
template <typename Level, typename Out>
void lookUpRow(const std::uint8_t* from, bool swapped, bool mirrored, const Out* table, Out* to, int width) {
    for (int x = 0; x < width; ++x) {
        // Mirrored rows are read from the right: in a row of 4, x = 0 takes the level stored at 3.
        // Output is still written left to right.
        const int at = mirrored ? width - 1 - x : x;
        Level level;
        std::memcpy(&level, from + static_cast<std::size_t>(at) * sizeof(Level), sizeof(Level));
        // Single bytes have no order, so the swap exists only for two-byte levels: 0x1234 becomes
        // 0x3412.
        if constexpr (sizeof(Level) == 2)
            if (swapped) level = static_cast<Level>((level >> 8) | (level << 8));
        to[x] = table[level];
    }
}

}  // namespace

// First checks that table, file and image agree, and returns false before any row is handed on if
// they don't. Then it repeats three steps for each run: read its strips in turn, look its rows up
// in parallel, and call `rows` on the calling thread.
bool streamStoredRows(const Image& image, const RowRun& rows) {
    const Image::LevelLookup* lookup = image.levelLookup();
    if (!lookup || !lookup->stored) return false;
    const StoredGreyRows& stored = *lookup->stored;
    const vips::VImage& table = lookup->table;
    const bool wideLevels = stored.bits == 16, wideOut = table.format() == VIPS_FORMAT_USHORT;
    // The table's width must match the stored depth, because lookUpRow indexes it with raw file
    // values and no bounds check. The image's format must equal the table's, otherwise something
    // after the lookup would have changed the levels.
    if (table.width() != (wideLevels ? 65536 : 256) || table.height() != 1 || table.bands() != 1 ||
        (!wideOut && table.format() != VIPS_FORMAT_UCHAR) || image.width() != stored.width ||
        image.height() != stored.height || image.bands() != 1 || image.vips().format() != table.format())
        return false;
    return guarded([&] {
        std::size_t tableBytes = 0;
        // libvips allocates this buffer with GLib, so g_free has to release it. The unique_ptr
        // does that even when a read or a callback throws.
        std::unique_ptr<void, decltype(&g_free)> levels(table.write_to_memory(&tableBytes), g_free);
        if (tableBytes != static_cast<std::size_t>(table.width()) * (wideOut ? 2 : 1))
            throw ImageError("The lookup table could not be read.");
        const int W = stored.width, H = stored.height;
        // True when the byte order of file and host differ: a big-endian file on a little-endian
        // machine gives true != false.
        const bool swapped = stored.bigEndian != (std::endian::native == std::endian::big);
        const std::size_t inRow = static_cast<std::size_t>(W) * (wideLevels ? 2 : 1);
        const std::size_t outRow = static_cast<std::size_t>(W) * (wideOut ? 2 : 1);
        // Whole strips at a time, a few MiB of them, so that each read and each run is large.
        const int strip = stored.rowsPerStrip;
        // With 4,096 pixels at 16 bits a row is 8,192 bytes, a strip of 8 rows 64 KiB, so 64
        // strips fill the 4 MiB. A strip larger than that divides to 0, and max() keeps one strip
        // per run.
        const int stripsPerRun = static_cast<int>(
            std::max<std::size_t>(1, (std::size_t(4) << 20) / (inRow * static_cast<std::size_t>(strip))));
        const int runRows = std::min(H, strip * stripsPerRun);
        std::vector<std::uint8_t> in(inRow * static_cast<std::size_t>(runRows));
        std::vector<std::uint8_t> out(outRow * static_cast<std::size_t>(runRows));
        const int fd = stored.file->descriptor();
        for (int first = 0; first < H; first += runRows) {
            const int count = std::min(runRows, H - first);
            // `first` is a multiple of the strip height, since a run shorter than whole strips is
            // cut to the full image height and is then the only one. The division therefore finds
            // the exact strip.
            for (int s = first / strip, r = 0; r < count; ++s) {
                // The image's last strip may be short: 40 rows in strips of 16 are read as 16, 16
                // and 8.
                const int n = std::min(strip, count - r);
                readFully(fd, in.data() + inRow * static_cast<std::size_t>(r), inRow * static_cast<std::size_t>(n),
                          stored.stripOffsets.at(static_cast<std::size_t>(s)));
                r += n;
            }
            // Rounds up to pieces of 16 rows: 40 rows make (40 + 15) / 16 = 3 pieces, the last of
            // 8 rows. Pieces share the buffers without locks because each output row belongs to
            // one piece.
            const std::size_t pieces = static_cast<std::size_t>((count + 15) / 16);
            parallelFor(pieces, [&](std::size_t piece) {
                const int end = std::min(count, static_cast<int>(piece + 1) * 16);
                for (int r = static_cast<int>(piece) * 16; r < end; ++r) {
                    const std::uint8_t* from = in.data() + inRow * static_cast<std::size_t>(r);
                    std::uint8_t* to = out.data() + outRow * static_cast<std::size_t>(r);
                    // The depths are chosen once per row, so the loop over pixels inside lookUpRow
                    // runs without that test.
                    if (wideLevels && wideOut)
                        lookUpRow<std::uint16_t>(from, swapped, stored.mirrored,
                                                 static_cast<const std::uint16_t*>(levels.get()),
                                                 reinterpret_cast<std::uint16_t*>(to), W);
                    else if (wideLevels)
                        lookUpRow<std::uint16_t>(from, swapped, stored.mirrored,
                                                 static_cast<const std::uint8_t*>(levels.get()), to, W);
                    else if (wideOut)
                        lookUpRow<std::uint8_t>(from, false, stored.mirrored,
                                                static_cast<const std::uint16_t*>(levels.get()),
                                                reinterpret_cast<std::uint16_t*>(to), W);
                    else
                        lookUpRow<std::uint8_t>(from, false, stored.mirrored,
                                                static_cast<const std::uint8_t*>(levels.get()), to, W);
                }
            });
            // Called after the parallel loop and in order from the top. `out` is overwritten by
            // the next run, so the callback can't keep the pointer.
            if (!rows(out.data(), first, count, outRow)) throw ImageError("The pass was stopped.");
        }
        return true;
    });
}

// Compresses row by row into a buffer that libjpeg allocates, then copies it into a string. The
// libjpeg calls depend on their order: defaults before own settings, the profile between start and
// first row, finish before the buffer is read.
std::string encodeJPEG(const Bitmap& bitmap, int quality, std::string_view iccProfile) {
    if (bitmap.format != BitmapFormat::RGB8 && bitmap.format != BitmapFormat::Gray8)
        throw ImageError("Only 8-bit grey or RGB pixels can be written as JPEG.");
    if (bitmap.width < 1 || bitmap.height < 1) throw ImageError("An image needs at least one pixel.");
    jpeg_compress_struct info{};
    JpegErrorManager errors{};
    // jpeg_std_error fills in the whole handler table, so the own error_exit has to be set after
    // it. Both precede jpeg_create_compress, which may already report an error.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw ImageError(std::string("The JPEG could not be written: ") + errors.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width);
    info.image_height = static_cast<JDIMENSION>(bitmap.height);
    info.input_components = bitmap.format == BitmapFormat::RGB8 ? 3 : 1;
    info.in_color_space = bitmap.format == BitmapFormat::RGB8 ? JCS_RGB : JCS_GRAYSCALE;
    // Derives the JPEG's colour space and sampling from in_color_space, which must be set by now.
    // It also resets density and quality, so those follow.
    jpeg_set_defaults(&info);
    info.density_unit = 0;  // aspect ratio only: no resolution is claimed
    info.X_density = 1;
    info.Y_density = 1;
    // Quality is limited to 1...100, so 0 becomes 1 and 150 becomes 100. TRUE keeps the
    // quantisation tables within baseline's 8 bits.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts the profile only after jpeg_start_compress and before the first scanline.
    if (!iccProfile.empty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(iccProfile.data()),
                               static_cast<unsigned int>(iccProfile.size()));
    // jpeg_write_scanlines advances next_scanline itself, which ends the loop. The const_cast only
    // satisfies the library's type, as the row is just read.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the last data and sets the final `buffer` and `size`; neither can be relied on
    // before it.
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}
}  // namespace palomir
