/*
 * Writes bitmaps as uncompressed TIFF or 8-bit PNG, row by row, with a gray or sRGB colour profile
 * embedded. The constructor checks the format and starts the encoder, writeRows() takes the rows
 * from top to bottom in one or more calls, and commit() ends the picture. The encoders write
 * through a duplicate of the AtomicFileWriter's descriptor, and that writer is committed last,
 * once the encoder has reported success. State holds the open handles, and its destructor releases
 * them when an exception cuts the work short.
 */
#include "platform/graphics/bitmap_files.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include "platform/foundation/atomic_file.h"
#include "platform/graphics/color_profiles.h"

namespace palomir {

namespace {

struct Layout {
    int samples;  // 1 or 3 written per pixel
    int bits;
    // Input pixels are then four bytes wide although three are written, so row offsets differ
    // between source and output.
    bool fromRGBA;
};

Layout layoutOf(const Bitmap& bitmap, BitmapFileType type) {
    if (bitmap.width < 1 || bitmap.height < 1) throw ImageError("An image needs at least one pixel.");
    switch (bitmap.format) {
    case BitmapFormat::Gray8: return {1, 8, false};
    case BitmapFormat::RGB8: return {3, 8, false};
    case BitmapFormat::RGBA8Premultiplied: return {3, 8, true};
    case BitmapFormat::Gray16:
    case BitmapFormat::RGB16:
        if (type == BitmapFileType::png) throw ImageError("PNG files are written with 8 bits per sample.");
        return {bitmap.format == BitmapFormat::Gray16 ? 1 : 3, 16, false};
    }
    throw ImageError("The bitmap's format cannot be saved.");
}

// The row as written: RGBA pixels lose their (opaque) alpha.
const std::uint8_t* rowToWrite(const std::uint8_t* row, int width, const Layout& layout,
                               std::vector<std::uint8_t>& scratch) {
    if (!layout.fromRGBA) return row;
    // The result points into scratch, so it holds only until the next row is converted. For two
    // pixels, source bytes 0 to 2 and 4 to 6 become bytes 0 to 5.
    scratch.resize(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) std::memcpy(&scratch[static_cast<std::size_t>(x) * 3], row + x * 4, 3);
    return scratch.data();
}

// Zero means that no system call left a reason, so a general text stands in.
std::string reasonFromErrno(int error) {
    return error != 0 ? std::strerror(error) : std::string("the image data could not be written");
}

}  // namespace

struct BitmapFileWriter::State {
    State(const std::filesystem::path& path, BitmapFileType type, const Layout& layout, int width, int height)
        : type(type), layout(layout), width(width), height(height), writer(path) {}

    BitmapFileType type;
    Layout layout;
    int width;
    int height;
    int written = 0;
    AtomicFileWriter writer;
    std::vector<std::uint8_t> scratch;
    // Null means not open. A TIFF uses tif alone; a PNG uses file, png and info.
    TIFF* tif = nullptr;
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~State() { close(); }

    // Can be called repeatedly, since each handle is nulled once released: fail() calls it and the
    // destructor calls it again. The PNG structures go before the stream they refer to.
    void close() {
        if (tif) TIFFClose(tif);
        tif = nullptr;
        if (png || info) png_destroy_write_struct(&png, info ? &info : nullptr);
        png = nullptr;
        info = nullptr;
        if (file) std::fclose(file);
        file = nullptr;
    }

    // The error number comes in by value, taken before close() can change errno.
    [[noreturn]] void fail(int error) {
        close();
        throw FileWriteError(writer.path(), reasonFromErrno(error));
    }

    void startTIFF(const std::string& icc) {
        const std::uint64_t pixelBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                         static_cast<std::uint64_t>(layout.samples * layout.bits / 8);
        // Classic TIFF has 32-bit offsets, so pixel data above 4 GiB less 1 MiB, a margin for
        // header and tags, switches to BigTIFF. A 40000 by 30000 RGB picture is 3.6 GB at 8 bits
        // and stays classic; at 16 bits it is 7.2 GB and does not.
        const bool big = pixelBytes > (std::uint64_t{4} << 30) - (std::uint64_t{1} << 20);
        // TIFFClose closes the descriptor it was given, so it gets a copy and the writer's own
        // stays open for its commit.
        int fd = ::dup(writer.fd());
        if (fd < 0) throw FileWriteError(writer.path(), reasonFromErrno(errno));
        tif = TIFFFdOpen(fd, writer.path().c_str(), big ? "w8" : "w");
        if (!tif) {
            ::close(fd);
            throw FileWriteError(writer.path(), "the TIFF file could not be started");
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Strips of about 256 KiB: libtiff's default of 8 KiB makes each row wider than that a
        // strip of its own, a seek and a write per row, which a large picture paid thousands of
        // times over.
        constexpr tmsize_t stripBytes = tmsize_t{256} << 10;
        // TIFFScanlineSize works from the width, samples, bits and planar layout, so those are set
        // first. A row of 4000 RGB8 pixels is 12000 bytes, giving 21 rows a strip; a row over 256
        // KiB would give 0 and is raised to 1.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     static_cast<uint32_t>(std::max<tmsize_t>(1, stripBytes / TIFFScanlineSize(tif))));
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    }

    void startPNG(const std::string& icc) {
        int fd = ::dup(writer.fd());
        if (fd < 0) throw FileWriteError(writer.path(), reasonFromErrno(errno));
        file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            throw FileWriteError(writer.path(), reasonFromErrno(errno));
        }
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        info = png ? png_create_info_struct(png) : nullptr;
        // libpng reports errors by jumping back to the latest setjmp, whose function must still be
        // running. Each method that calls libpng therefore sets its own. Keep objects with
        // destructors out of the code that a jump can skip.
        if (!png || !info || setjmp(png_jmpbuf(png))) fail(errno);
        // Clears old values, so that a later failure does not report an unrelated reason.
        errno = 0;
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     layout.samples == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The name follows the same one-sample test by which the constructor picks the profile;
        // change the two together.
        png_set_iCCP(png, info, layout.samples == 1 ? "Gray Gamma 2.2" : "sRGB", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(icc.data()), static_cast<png_uint_32>(icc.size()));
        png_write_info(png, info);
    }

    void writePNGRows(const std::uint8_t* rows, int count, std::size_t bytesPerRow) {
        // The jump point set in startPNG() died when that function returned, so a new one is
        // needed before the first row.
        if (setjmp(png_jmpbuf(png))) fail(errno);
        for (int y = 0; y < count; ++y)
            png_write_row(png, const_cast<png_bytep>(rowToWrite(rows + bytesPerRow * static_cast<std::size_t>(y), width,
                                                                layout, scratch)));
    }

    void finishPNG() {
        if (setjmp(png_jmpbuf(png))) fail(errno);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        png = nullptr;
        info = nullptr;
        // Rows may still sit in the stream's buffer; flushing brings out a write error, such as a
        // full disk, before the file is committed.
        const bool failed = std::fflush(file) != 0 || std::ferror(file);
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        // Nulled even when closing failed, so that fail() does not close the stream a second time.
        file = nullptr;
        if (!closed || failed) fail(error);
    }
};

BitmapFileWriter::BitmapFileWriter(const std::filesystem::path& path, BitmapFileType type, BitmapFormat format,
                                   int width, int height) {
    // Carries just the size and format, so layoutOf() can refuse them before State and its file
    // writer are made.
    Bitmap shape;
    shape.width = width;
    shape.height = height;
    shape.format = format;
    const Layout layout = layoutOf(shape, type);
    const std::string icc =
        color_profiles::iccBytes(layout.samples == 1 ? color_profiles::grayGamma22() : color_profiles::sRGB());
    // Stored before the encoder starts: if starting throws, the state_ member is still destroyed
    // and releases what was opened.
    state_ = std::make_unique<State>(path, type, layout, width, height);
    if (type == BitmapFileType::tiff)
        state_->startTIFF(icc);
    else
        state_->startPNG(icc);
}

// Defined here, where State is a complete type that unique_ptr can delete.
BitmapFileWriter::~BitmapFileWriter() = default;

void BitmapFileWriter::writeRows(const std::uint8_t* rows, int count, std::size_t bytesPerRow) {
    State& s = *state_;
    // With 8 of 10 rows written, a count of 2 is accepted and 3 is refused before a row is
    // touched.
    if (count < 0 || count > s.height - s.written)
        throw FileWriteError(s.writer.path(), "more rows were given than the image has");
    errno = 0;
    if (s.type == BitmapFileType::png) {
        s.writePNGRows(rows, count, bytesPerRow);
    } else {
        for (int y = 0; y < count; ++y) {
            auto* row = const_cast<std::uint8_t*>(
                rowToWrite(rows + bytesPerRow * static_cast<std::size_t>(y), s.width, s.layout, s.scratch));
            // Row numbers run over the whole image, so a later call goes on where the last one
            // stopped.
            if (TIFFWriteScanline(s.tif, row, static_cast<uint32_t>(s.written + y), 0) < 0) s.fail(errno);
        }
    }
    // Counted only after the whole batch succeeded; commit() relies on this total.
    s.written += count;
}

void BitmapFileWriter::commit() {
    State& s = *state_;
    if (s.written != s.height) throw FileWriteError(s.writer.path(), "the image ended before its last row");
    errno = 0;
    if (s.type == BitmapFileType::png) {
        s.finishPNG();
    } else {
        // TIFFClose returns nothing, so the flush is what reveals a failed write. Its error number
        // is saved before closing can change it.
        const bool ok = TIFFFlush(s.tif) == 1;
        const int error = errno;
        TIFFClose(s.tif);
        s.tif = nullptr;
        if (!ok) s.fail(error);
    }
    // Last on purpose: an exception from the steps above leaves the atomic writer uncommitted.
    s.writer.commit();
}

void writeBitmapFile(const Bitmap& bitmap, const std::filesystem::path& path, BitmapFileType type) {
    BitmapFileWriter writer(path, type, bitmap.format, bitmap.width, bitmap.height);
    // The bitmap's own bytesPerRow is the step between rows, so padding at the end of a row is
    // skipped.
    writer.writeRows(bitmap.data.data(), bitmap.height, bitmap.bytesPerRow);
    writer.commit();
}

}  // namespace palomir
