/*
 * Gathers an image file's size, orientation, colour model, embedded profile and resolution.
 * ImageFile opens the file and tells its kind, libvips supplies all but the resolution, and the
 * kind then selects a reader that opens the path again for the resolution the file itself stores.
 * Those readers return pixels per inch, horizontal first, or nothing when the file states none or
 * only an aspect ratio; the rest of the header stands either way.
 */
#include "platform/graphics/image_header.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/foundation/numbers.h"
#include "platform/graphics/image.h"

namespace palomir {

namespace {

using Resolution = std::optional<std::pair<double, double>>;

// The string is cut to what was actually read, down to nothing for an unreadable file, so callers
// compare its size before indexing.
std::string readPrefix(const std::filesystem::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// This, be16 and le32 check no bounds; the caller must know the bytes exist. The uint8_t casts
// keep a signed char such as 0xED from spreading its sign bit upwards.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint16_t be16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}
std::int32_t le32(std::string_view b, std::size_t at) {
    std::uint32_t v = std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
                      (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
    return static_cast<std::int32_t>(v);
}

// Returning 1 tells libtiff the message is dealt with, so its global handlers stay silent too.
int ignoreTiffMessageR(TIFF*, void*, const char*, const char*, va_list) { return 1; }

Resolution tiffResolution(const std::filesystem::path& path) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, ignoreTiffMessageR, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffMessageR, nullptr);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return std::nullopt;
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    Resolution result;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
        // A missing unit tag defaults to inches. RESUNIT_NONE matches neither branch, as its
        // numbers give only a ratio; 100 per centimetre becomes 254 per inch.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH)
            result = std::pair<double, double>(x, y);
        else if (unit == RESUNIT_CENTIMETER)
            result = std::pair<double, double>(x * 2.54, y * 2.54);
    }
    TIFFClose(tiff);
    return result;
}

Resolution pngResolution(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Resolution result;
    if (png && info) {
        // libpng reports a fatal error by jumping back here; the block is then skipped and the
        // cleanup below still runs.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_error_fn(png, nullptr, nullptr, [](png_structp, png_const_charp) {});
            png_init_io(png, file);
            png_read_info(png, info);
            png_uint_32 x = 0, y = 0;
            int unit = PNG_RESOLUTION_UNKNOWN;
            // pHYs counts pixels per metre and an inch is 0.0254 m, so 11811 gives 299.9994. An
            // unknown unit means only a ratio.
            if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
                result = std::pair<double, double>(x * 0.0254, y * 0.0254);
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return result;
}

// `base` must stay the first member: libjpeg passes the handler a pointer to it, which is cast
// back to reach `jump`.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

Resolution jfifResolution(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    // libjpeg's default handler ends the process, and a replacement must not return to the
    // decoder, hence the jump.
    errors.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
    };
    errors.base.output_message = [](j_common_ptr) {};
    Resolution result;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0) {
            if (info.density_unit == 1)
                result = std::pair<double, double>(info.X_density, info.Y_density);
            else if (info.density_unit == 2)
                result = std::pair<double, double>(info.X_density * 2.54, info.Y_density * 2.54);
        }
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return result;
}

// libvips shows EXIF rationals as "300/1 (300, Rational, ...)".
std::optional<double> exifRational(const vips::VImage& image, const char* field) {
    if (image.get_typeof(field) == 0) return std::nullopt;
    std::string text;
    try {
        text = image.get_string(field);
    } catch (const vips::VError&) {
        // libvips gathers messages in a shared buffer; left there, this one would turn up in a
        // later, unrelated error.
        vips_error_clear();
        return std::nullopt;
    }
    // "300/1 (300, Rational, ...)" is cut to "300/1" and divided to 300. Without a slash the text
    // is read as a plain number; a zero denominator gives nothing.
    auto space = text.find(' ');
    std::string first = text.substr(0, space);
    auto slash = first.find('/');
    if (slash == std::string::npos) return parseDouble(first);
    auto num = parseDouble(first.substr(0, slash));
    auto den = parseDouble(first.substr(slash + 1));
    if (!num || !den || *den == 0) return std::nullopt;
    return *num / *den;
}

// JFIF is asked only when an EXIF value is missing or unusable. A missing EXIF unit counts as
// inches, while a unit of none ends the search without trying JFIF.
Resolution jpegResolution(const std::filesystem::path& path, const vips::VImage& image) {
    auto x = exifRational(image, "exif-ifd0-XResolution");
    auto y = exifRational(image, "exif-ifd0-YResolution");
    if (x && y) {
        double scale = 1.0;
        if (image.get_typeof("exif-ifd0-ResolutionUnit") != 0) {
            try {
                std::string unit = image.get_string("exif-ifd0-ResolutionUnit");
                if (unit.rfind("Centimeter", 0) == 0 || unit.rfind("3 ", 0) == 0) scale = 2.54;
                // Unit "none" states an aspect ratio, not a resolution.
                if (unit.rfind("None", 0) == 0 || unit.rfind("1 ", 0) == 0) return std::nullopt;
            } catch (const vips::VError&) {
                vips_error_clear();
            }
        }
        return std::pair<double, double>(*x * scale, *y * scale);
    }
    return jfifResolution(path);
}

Resolution psdFileResolution(const std::filesystem::path& path) {
    std::string head = readPrefix(path, 30);
    if (head.size() < 30) return std::nullopt;
    // Bytes 26 to 29 hold the length of the colour-mode data, which starts at 30. The resource
    // section's own four-byte length comes right after that data.
    std::size_t colourModeEnd = 30 + std::size_t(be32(head, 26));
    std::string upToResources = readPrefix(path, colourModeEnd + 4);
    if (upToResources.size() < colourModeEnd + 4) return std::nullopt;
    std::size_t resourcesLength = be32(upToResources, colourModeEnd);
    constexpr std::size_t kLimit = 64u * 1024 * 1024;
    // At most 64 MiB of resources are loaded; psdResolution works with the bytes it gets, so a
    // resolution further in isn't found.
    std::size_t wanted = colourModeEnd + 4 + std::min(resourcesLength, kLimit);
    return psdResolution(readPrefix(path, wanted));
}

Resolution bmpResolution(const std::filesystem::path& path) {
    std::string head = readPrefix(path, 46);
    if (head.size() < 46) return std::nullopt;
    std::uint32_t infoSize = static_cast<std::uint32_t>(le32(head, 14));
    // Shorter headers have no density fields. Otherwise these lie 24 and 28 bytes into the header
    // at 14, hence 38 and 42, in pixels per metre: 5905 gives 149.987.
    if (infoSize < 40) return std::nullopt;
    std::int32_t x = le32(head, 38), y = le32(head, 42);
    if (x <= 0 || y <= 0) return std::nullopt;
    return std::pair<double, double>(x * 0.0254, y * 0.0254);
}

std::optional<std::string> colorModelOf(VipsInterpretation interpretation) {
    switch (interpretation) {
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16: return "Gray";
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_scRGB: return "RGB";
    case VIPS_INTERPRETATION_CMYK: return "CMYK";
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS: return "Lab";
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::pair<double, double>> psdResolution(std::string_view bytes) {
    if (bytes.size() < 30 || bytes.substr(0, 4) != "8BPS") return std::nullopt;
    std::size_t at = 26;
    std::size_t colourMode = be32(bytes, at);
    at += 4;
    // Lengths are compared with the bytes remaining, here and below, before `at` moves, so it
    // can't pass the end.
    if (colourMode > bytes.size() - at) return std::nullopt;
    at += colourMode;
    if (bytes.size() - at < 4) return std::nullopt;
    std::size_t sectionLength = be32(bytes, at);
    at += 4;
    std::size_t end = at + std::min(sectionLength, bytes.size() - at);
    // The smallest resource takes 12 bytes: signature 4, id 2, empty name 2, data length 4. Fewer
    // left over means the list has ended.
    while (end - at >= 12) {
        if (bytes.substr(at, 4) != "8BIM") return std::nullopt;
        std::uint16_t id = be16(bytes, at + 4);
        at += 6;
        std::size_t nameLength = std::uint8_t(bytes[at]);
        // The length byte counts towards the padding: a name of 0 characters takes 2 bytes, 3 take
        // 4, and 4 take 6.
        std::size_t nameField = (nameLength + 2) & ~std::size_t(1);  // Pascal string padded to even
        if (nameField > end - at) return std::nullopt;
        at += nameField;
        if (end - at < 4) return std::nullopt;
        std::size_t dataLength = be32(bytes, at);
        at += 4;
        if (dataLength > end - at) return std::nullopt;
        if (id == 0x03ED && dataLength >= 16) {
            // The values are 16.16 fixed point: 0x012C0000 / 65536 is 300. The vertical one
            // follows the horizontal one and its two 16-bit unit fields, 8 bytes in.
            double h = static_cast<std::int32_t>(be32(bytes, at)) / 65536.0;
            double v = static_cast<std::int32_t>(be32(bytes, at + 8)) / 65536.0;
            return std::pair<double, double>(h, v);
        }
        // Odd-sized data has a pad byte after it; unless it is skipped, the next signature check
        // fails.
        std::size_t padded = dataLength + (dataLength & 1);
        if (padded > end - at) return std::nullopt;
        at += padded;
    }
    return std::nullopt;
}

std::optional<ImageHeader> readImageHeader(const std::filesystem::path& path) {
    // This check has to come first, because the resolution readers below open the path without one
    // of their own.
    const auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    const auto kind = file->kind();
    vips::VImage image;
    try {
        image = file->load(vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail", false));
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
    ImageHeader header;
    header.pixelWidth = image.width();
    header.pixelHeight = image.height();
    int orientation = vips_image_get_orientation(image.get_image());
    header.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    header.colorModel = colorModelOf(image.interpretation());
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        size_t length = 0;
        const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
        // The blob belongs to `image`, which is gone after the return, so its bytes are copied.
        if (data && length) header.iccBytes.assign(static_cast<const char*>(data), length);
    }
    switch (kind) {
    case ImageFileKind::tiff: header.dpi = tiffResolution(path); break;
    case ImageFileKind::png: header.dpi = pngResolution(path); break;
    case ImageFileKind::jpeg: header.dpi = jpegResolution(path, image); break;
    case ImageFileKind::psd: header.dpi = psdFileResolution(path); break;
    case ImageFileKind::bmp: header.dpi = bmpResolution(path); break;
    case ImageFileKind::gif: break;
    }
    return header;
}

}  // namespace palomir
