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
const std::uint8_t* rowToWrite(const Bitmap& bitmap, int y, const Layout& layout, std::vector<std::uint8_t>& scratch) {
    const std::uint8_t* row = bitmap.row(y);
    if (!layout.fromRGBA) return row;
    scratch.resize(static_cast<std::size_t>(bitmap.width) * 3);
    for (int x = 0; x < bitmap.width; ++x) std::memcpy(&scratch[static_cast<std::size_t>(x) * 3], row + x * 4, 3);
    return scratch.data();
}

std::string reasonFromErrno(int error) {
    return error != 0 ? std::strerror(error) : std::string("the image data could not be written");
}

void writeTIFF(const Bitmap& bitmap, const Layout& layout, const std::string& icc, AtomicFileWriter& writer) {
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(bitmap.width) *
                                     static_cast<std::uint64_t>(bitmap.height) *
                                     static_cast<std::uint64_t>(layout.samples * layout.bits / 8);
    const bool big = pixelBytes > (std::uint64_t{4} << 30) - (std::uint64_t{1} << 20);
    int fd = ::dup(writer.fd());
    if (fd < 0) throw FileWriteError(writer.path(), reasonFromErrno(errno));
    TIFF* tif = TIFFFdOpen(fd, writer.path().c_str(), big ? "w8" : "w");
    if (!tif) {
        ::close(fd);
        throw FileWriteError(writer.path(), "the TIFF file could not be started");
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bitmap.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bitmap.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Strips of about 256 KiB: libtiff's default of 8 KiB makes each row wider than that a
    // strip of its own, a seek and a write per row, which a large picture paid thousands of
    // times over.
    constexpr tmsize_t stripBytes = tmsize_t{256} << 10;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 static_cast<uint32_t>(std::max<tmsize_t>(1, stripBytes / TIFFScanlineSize(tif))));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    std::vector<std::uint8_t> scratch;
    bool ok = true;
    errno = 0;
    for (int y = 0; y < bitmap.height && ok; ++y) {
        auto* row = const_cast<std::uint8_t*>(rowToWrite(bitmap, y, layout, scratch));
        ok = TIFFWriteScanline(tif, row, static_cast<uint32_t>(y), 0) >= 0;
    }
    ok = ok && TIFFFlush(tif) == 1;
    const int error = errno;
    TIFFClose(tif);
    if (!ok) throw FileWriteError(writer.path(), reasonFromErrno(error));
}

void writePNG(const Bitmap& bitmap, const Layout& layout, const std::string& icc, AtomicFileWriter& writer) {
    int fd = ::dup(writer.fd());
    if (fd < 0) throw FileWriteError(writer.path(), reasonFromErrno(errno));
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        throw FileWriteError(writer.path(), reasonFromErrno(errno));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> scratch;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        const int error = errno;
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        throw FileWriteError(writer.path(), reasonFromErrno(error));
    }
    errno = 0;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                 layout.samples == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, layout.samples == 1 ? "Gray Gamma 2.2" : "sRGB", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(icc.data()), static_cast<png_uint_32>(icc.size()));
    png_write_info(png, info);
    for (int y = 0; y < bitmap.height; ++y)
        png_write_row(png, const_cast<png_bytep>(rowToWrite(bitmap, y, layout, scratch)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    const bool failed = std::fflush(file) != 0 || std::ferror(file);
    const int error = errno;
    if (std::fclose(file) != 0 || failed) throw FileWriteError(writer.path(), reasonFromErrno(error));
}

}  // namespace

void writeBitmapFile(const Bitmap& bitmap, const std::filesystem::path& path, BitmapFileType type) {
    const Layout layout = layoutOf(bitmap, type);
    const std::string icc =
        color_profiles::iccBytes(layout.samples == 1 ? color_profiles::grayGamma22() : color_profiles::sRGB());
    AtomicFileWriter writer(path);
    if (type == BitmapFileType::tiff) {
        writeTIFF(bitmap, layout, icc, writer);
    } else {
        writePNG(bitmap, layout, icc, writer);
    }
    writer.commit();
}

}  // namespace palomir
