#include "platform/graphics/gray_image_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include "platform/dispatch/serial_queue.h"
#include "platform/graphics/color_profiles.h"

namespace palomir {

std::string grayGamma22ICC() { return color_profiles::iccBytes(color_profiles::grayGamma22()); }

namespace {

// How much of the file is written between two requests to send it to the disk.
constexpr long long kWritebackBytes = 16LL << 20;

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}
}  // namespace

std::string encodeGrayPNG(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) {
    if (width < 1 || height < 1) throw ImageError("An image needs at least one pixel.");
    const std::string icc = grayGamma22ICC();
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw ImageError("The PNG writer could not start.");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        throw ImageError("The PNG data could not be written.");
    }
    png_set_write_fn(png, &out, pngAppend, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, "Gray Gamma 2.2", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(icc.data()),
                 static_cast<png_uint_32>(icc.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + bytesPerRow * static_cast<std::size_t>(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string encodeGrayTIFF(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                           int bitsPerSample) {
    // libtiff writes through a file; a private temporary one, removed here in every case.
    std::string pattern = (std::filesystem::temp_directory_path() / "palomir-tiff-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw ImageError("The TIFF data could not be written.");
    struct Remove {
        std::string path;
        int fd;
        ~Remove() {
            ::close(fd);
            std::remove(path.c_str());
        }
    } removeTemp{pattern, fd};
    {
        GrayTIFFWriter writer(fd, width, height, bitsPerSample);
        writer.writeRows(pixels, height, bytesPerRow);
        writer.finish();
    }
    std::ifstream in(pattern, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw ImageError("The TIFF data could not be written.");
    return bytes;
}

GrayTIFFWriter::GrayTIFFWriter(int fd, int width, int height, int bitsPerSample) : height_(height) {
    if (width < 1 || height < 1) throw ImageError("An image needs at least one pixel.");
    if (bitsPerSample != 8 && bitsPerSample != 16) throw ImageError("Grey TIFF files have 8 or 16 bits per sample.");
    // libtiff closes what it opened; it gets a descriptor of its own.
    const int own = ::dup(fd);
    TIFF* tif = own < 0 ? nullptr : TIFFFdOpen(own, "negative.tif", "w");
    if (!tif) {
        if (own >= 0) ::close(own);
        throw ImageError("The TIFF data could not be written.");
    }
    tiff_ = tif;
    const std::string icc = grayGamma22ICC();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Strips of about 256 KiB, as writeBitmapFile writes them: libtiff's default of 8 KiB
    // makes each row of a print-size negative a strip of its own, a write and two more entries
    // in the strip tables per row.
    constexpr tmsize_t stripBytes = tmsize_t{256} << 10;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 static_cast<uint32_t>(std::max<tmsize_t>(1, stripBytes / TIFFScanlineSize(tif))));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    // Only a file large enough for the wait to matter; without a thread to spare, none.
    if (static_cast<long long>(TIFFScanlineSize(tif)) * height >= kWritebackBytes) {
        try {
            writeback_ = SerialQueue::make("TIFF writeback");
        } catch (const std::system_error&) {
        }
    }
}

GrayTIFFWriter::~GrayTIFFWriter() {
    stopWriteback();
    if (tiff_) TIFFClose(static_cast<TIFF*>(tiff_));
}

void GrayTIFFWriter::stopWriteback() {
    if (!writeback_) return;
    // Every request done before the descriptor may close.
    writeback_->sync([] {});
    writeback_.reset();
}

void GrayTIFFWriter::writeRows(const std::uint8_t* pixels, int count, std::size_t bytesPerRow) {
    TIFF* tif = static_cast<TIFF*>(tiff_);
    if (!tif || count < 0 || written_ + count > height_) throw ImageError("The TIFF data could not be written.");
    for (int r = 0; r < count; ++r, ++written_)
        if (TIFFWriteScanline(tif, const_cast<std::uint8_t*>(pixels + bytesPerRow * static_cast<std::size_t>(r)),
                              static_cast<uint32_t>(written_), 0) < 0)
            throw ImageError("The TIFF data could not be written.");
    if (!writeback_) return;
    unsent_ += static_cast<std::size_t>(TIFFScanlineSize(tif)) * static_cast<std::size_t>(count);
    if (unsent_ >= kWritebackBytes) {
        unsent_ = 0;
        // Starts the writes of what the file holds so far and waits for none of them.
        writeback_->async([fd = TIFFFileno(tif)] { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); });
    }
}

void GrayTIFFWriter::finish() {
    TIFF* tif = static_cast<TIFF*>(tiff_);
    if (!tif || written_ != height_) throw ImageError("The TIFF data could not be written.");
    stopWriteback();
    const bool flushed = TIFFFlush(tif) == 1;
    tiff_ = nullptr;
    TIFFClose(tif);
    if (!flushed) throw ImageError("The TIFF data could not be written.");
}

}  // namespace palomir
