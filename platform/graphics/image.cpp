#include "platform/graphics/image.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <jpeglib.h>

#include "platform/foundation/system_log.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

void forwardVipsLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    LogLevel ours = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? LogLevel::error : LogLevel::defaultLevel;
    SystemLog::write(ours, domain ? domain : "VIPS", message ? message : "");
}

template <class F>
auto guarded(F&& fn) -> decltype(fn()) {
    ensureImagingStarted();
    try {
        return fn();
    } catch (const vips::VError& error) {
        vips_error_clear();
        throw ImageError(error.what());
    }
}

bool isAlphaLayout(int bands) { return bands == 2 || bands == 4; }

VipsInterpretation interpretationFor(int bands, VipsBandFormat format) {
    bool grey = bands <= 2;
    if (format == VIPS_FORMAT_USHORT) return grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
    if (format == VIPS_FORMAT_UCHAR) return grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    return grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
}

// Our images always carry the interpretation that their bands and format imply, so later
// libvips conversions never guess.
vips::VImage tagged(vips::VImage image) {
    return image.copy(vips::VImage::option()->set("interpretation", interpretationFor(image.bands(), image.format())));
}

vips::VImage colourPart(const vips::VImage& image) {
    if (!isAlphaLayout(image.bands())) return image;
    return image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
}

std::optional<vips::VImage> alphaPart(const vips::VImage& image) {
    if (!isAlphaLayout(image.bands())) return std::nullopt;
    return image.extract_band(image.bands() - 1);
}

vips::VImage withAlpha(vips::VImage colour, const std::optional<vips::VImage>& alpha) {
    if (!alpha) return colour;
    vips::VImage a = *alpha;
    if (a.format() != colour.format()) a = rescaledTo(a, colour.format());
    return colour.bandjoin(a);
}

}  // namespace

vips::VImage rescaledTo(const vips::VImage& image, VipsBandFormat format) {
    VipsBandFormat from = image.format();
    if (from == format) return image;
    auto maxOf = [](VipsBandFormat f) {
        return f == VIPS_FORMAT_UCHAR ? 255.0 : f == VIPS_FORMAT_USHORT ? 65535.0 : 1.0;
    };
    double scale = maxOf(format) / maxOf(from);
    vips::VImage scaled = image.cast(VIPS_FORMAT_FLOAT).linear(scale, 0.0);
    if (format == VIPS_FORMAT_FLOAT) return scaled;
    double top = maxOf(format);
    scaled = (scaled + 0.5).floor();
    scaled = scaled.relational_const(VIPS_OPERATION_RELATIONAL_LESS, {0.0}).ifthenelse(0.0, scaled);
    scaled = scaled.relational_const(VIPS_OPERATION_RELATIONAL_MORE, {top}).ifthenelse(top, scaled);
    return scaled.cast(format);
}

namespace {

// Brings any decoded file to sRGB encoding at a depth we handle (u8, u16 or float).
vips::VImage normalised(vips::VImage image) {
    image = image.autorot();
    VipsBandFormat format = image.format();
    if (format == VIPS_FORMAT_DOUBLE)
        image = image.cast(VIPS_FORMAT_FLOAT);
    else if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT && format != VIPS_FORMAT_FLOAT)
        image = image.cast(VIPS_FORMAT_USHORT);
    image = convertedToSRGB(image);
    if (image.format() != VIPS_FORMAT_UCHAR && image.format() != VIPS_FORMAT_USHORT &&
        image.format() != VIPS_FORMAT_FLOAT)
        image = image.cast(VIPS_FORMAT_FLOAT);
    int bands = image.bands();
    if (bands > 4) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    return tagged(image);
}

// An image owning a copy of the bytes (new_from_memory alone would point into the caller's).
vips::VImage memoryCopy(const void* data, std::size_t size, int width, int height, int bands, VipsBandFormat format) {
    VipsImage* image = vips_image_new_from_memory_copy(data, size, width, height, bands, format);
    if (!image) throw vips::VError();
    return vips::VImage(image);
}

vips::VImage eightBit(vips::VImage image) {
    if (image.format() == VIPS_FORMAT_UCHAR) return image;
    if (image.format() == VIPS_FORMAT_USHORT)
        return image.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true));
    return rescaledTo(image, VIPS_FORMAT_UCHAR);
}

}  // namespace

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

std::uint16_t Bitmap::sample16(int x, int y, int channel) const {
    int channels = bytesPerPixel(format) / 2;
    std::uint16_t v;
    std::memcpy(&v, row(y) + (static_cast<std::size_t>(x) * channels + channel) * 2, 2);
    return v;
}

void ensureImagingStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("palomir-pro") != 0) throw ImageError("The image library could not be started.");
        vips_cache_set_max_mem(256ull * 1024 * 1024);
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE),
                          forwardVipsLog, nullptr);
    });
}

Image::Image(vips::VImage image) : image_(std::move(image)) {}

PixelDepth Image::depth() const {
    switch (image_.format()) {
    case VIPS_FORMAT_UCHAR: return PixelDepth::u8;
    case VIPS_FORMAT_USHORT: return PixelDepth::u16;
    default: return PixelDepth::float32;
    }
}

double Image::maxValue() const {
    switch (depth()) {
    case PixelDepth::u8: return 255.0;
    case PixelDepth::u16: return 65535.0;
    case PixelDepth::float32: return 1.0;
    }
    return 1.0;
}

Image Image::fromBitmap(const Bitmap& bitmap) {
    return guarded([&] {
        int bpp = bytesPerPixel(bitmap.format);
        bool sixteen = bitmap.format == BitmapFormat::Gray16 || bitmap.format == BitmapFormat::RGB16;
        int bands = bitmap.format == BitmapFormat::Gray8 || bitmap.format == BitmapFormat::Gray16 ? 1
                    : bitmap.format == BitmapFormat::RGBA8Premultiplied                           ? 4
                                                                                                  : 3;
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(bitmap.width) * bitmap.height * bpp);
        for (int y = 0; y < bitmap.height; ++y)
            std::memcpy(packed.data() + static_cast<std::size_t>(y) * bitmap.width * bpp, bitmap.row(y),
                        static_cast<std::size_t>(bitmap.width) * bpp);
        VipsBandFormat format = sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        vips::VImage image = memoryCopy(packed.data(), packed.size(), bitmap.width, bitmap.height, bands, format);
        if (bitmap.format == BitmapFormat::RGBA8Premultiplied) image = image.unpremultiply().cast(VIPS_FORMAT_UCHAR);
        return Image(tagged(image));
    });
}

Image Image::solid(int width, int height, const std::vector<double>& values, PixelDepth depth) {
    return guarded([&] {
        double scale = depth == PixelDepth::u8 ? 255.0 : depth == PixelDepth::u16 ? 65535.0 : 1.0;
        std::vector<double> scaled;
        for (double v : values) scaled.push_back(depth == PixelDepth::float32 ? v : std::round(v * scale));
        VipsBandFormat format = depth == PixelDepth::u8    ? VIPS_FORMAT_UCHAR
                                : depth == PixelDepth::u16 ? VIPS_FORMAT_USHORT
                                                           : VIPS_FORMAT_FLOAT;
        vips::VImage image =
            vips::VImage::black(width, height).cast(VIPS_FORMAT_DOUBLE).new_from_image(scaled).cast(format);
        return Image(tagged(image.copy_memory()));
    });
}

std::optional<Image> openImage(const std::filesystem::path& path) {
    try {
        return guarded([&] {
            vips::VImage image = vips::VImage::new_from_file(
                path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM)->set("fail", false));
            return std::optional<Image>(Image(normalised(image)));
        });
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::optional<Image> thumbnail(const std::filesystem::path& path, int maxSide) {
    if (!isRegularFile(path)) return std::nullopt;
    try {
        return guarded([&] {
            vips::VImage image = vips::VImage::thumbnail(path.c_str(), maxSide,
                                                         vips::VImage::option()
                                                             ->set("height", maxSide)
                                                             ->set("size", VIPS_SIZE_DOWN)
                                                             ->set("intent", VIPS_INTENT_RELATIVE));
            // The thumbnail already carries orientation and the embedded profile; what is left
            // is files without a profile in another space, and the depth.
            vips::VImage upright = convertedToSRGB(image);
            if (upright.bands() > 4) upright = upright.extract_band(0, vips::VImage::option()->set("n", 3));
            upright = tagged(eightBit(upright)).copy_memory();
            return std::optional<Image>(Image(upright));
        });
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

Image recombine(const Image& image, const std::vector<std::array<double, 3>>& rows) {
    if (image.colorBands() == 1) return image;
    return guarded([&] {
        const vips::VImage& in = image.vips();
        std::vector<double> matrix;
        for (const auto& row : rows) matrix.insert(matrix.end(), row.begin(), row.end());
        vips::VImage m =
            vips::VImage::new_matrix(3, static_cast<int>(rows.size()), matrix.data(), static_cast<int>(matrix.size()));
        vips::VImage colour = colourPart(in).recomb(m);
        if (in.format() != VIPS_FORMAT_FLOAT) {
            double top = image.maxValue();
            colour = (colour + 0.5).floor();
            colour = colour.relational_const(VIPS_OPERATION_RELATIONAL_LESS, {0.0}).ifthenelse(0.0, colour);
            colour = colour.relational_const(VIPS_OPERATION_RELATIONAL_MORE, {top}).ifthenelse(top, colour);
        }
        colour = colour.cast(in.format());
        return Image(tagged(withAlpha(colour, alphaPart(in))));
    });
}

Image flipHorizontal(const Image& image) {
    return guarded([&] { return Image(tagged(image.vips().flip(VIPS_DIRECTION_HORIZONTAL))); });
}

Image invert(const Image& image) {
    return guarded([&] {
        const vips::VImage& in = image.vips();
        vips::VImage colour = colourPart(in);
        if (in.format() == VIPS_FORMAT_FLOAT)
            colour = colour.linear(-1.0, 1.0).cast(VIPS_FORMAT_FLOAT);
        else
            colour = colour.linear(-1.0, image.maxValue()).cast(in.format());
        return Image(tagged(withAlpha(colour, alphaPart(in))));
    });
}

Image mapThroughLUT(const Image& image, const std::vector<std::uint16_t>& lut, int lutBands) {
    return guarded([&] {
        const vips::VImage& in = image.vips();
        vips::VImage index = in.extract_band(0);
        int levels = in.format() == VIPS_FORMAT_UCHAR ? 256 : 65536;
        if (in.format() != VIPS_FORMAT_UCHAR && in.format() != VIPS_FORMAT_USHORT)
            index = rescaledTo(index, VIPS_FORMAT_USHORT);
        if (lutBands < 1 || lut.size() != static_cast<std::size_t>(levels) * lutBands)
            throw ImageError("The lookup table does not match the image's depth.");
        vips::VImage table = memoryCopy(lut.data(), lut.size() * 2, levels, 1, lutBands, VIPS_FORMAT_USHORT);
        vips::VImage mapped = index.maplut(table);
        std::optional<vips::VImage> alpha = alphaPart(in);
        return Image(tagged(withAlpha(mapped, alpha)));
    });
}

Image flattenOnWhite(const Image& image) {
    if (!image.hasAlpha()) return image;
    return guarded([&] {
        const vips::VImage& in = image.vips();
        double top = image.maxValue();
        vips::VImage flat = in.flatten(
            vips::VImage::option()->set("background", std::vector<double>(in.bands() - 1, top))->set("max_alpha", top));
        if (in.format() != VIPS_FORMAT_FLOAT) {
            flat = (flat + 0.5).floor();
            flat = flat.relational_const(VIPS_OPERATION_RELATIONAL_MORE, {top}).ifthenelse(top, flat);
        }
        return Image(tagged(flat.cast(in.format())));
    });
}

Image dropAlpha(const Image& image) {
    if (!image.hasAlpha()) return image;
    return guarded([&] { return Image(tagged(colourPart(image.vips()))); });
}

Image resizeExact(const Image& image, int width, int height, ResizeKernel kernel) {
    return guarded([&] {
        if (width < 1 || height < 1) throw ImageError("An image needs at least one pixel.");
        const vips::VImage& in = image.vips();
        VipsKernel k = kernel == ResizeKernel::nearest  ? VIPS_KERNEL_NEAREST
                       : kernel == ResizeKernel::linear ? VIPS_KERNEL_LINEAR
                       : kernel == ResizeKernel::cubic  ? VIPS_KERNEL_CUBIC
                                                        : VIPS_KERNEL_LANCZOS3;
        double hs = static_cast<double>(width) / in.width();
        double vs = static_cast<double>(height) / in.height();
        vips::VImage out = in.resize(hs, vips::VImage::option()->set("vscale", vs)->set("kernel", k));
        if (out.width() != width || out.height() != height) {
            out = out.embed(0, 0, std::max(width, out.width()), std::max(height, out.height()),
                            vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
            out = out.crop(0, 0, width, height);
        }
        if (out.format() != in.format()) out = out.cast(in.format());
        return Image(tagged(out));
    });
}

Bitmap render(const Image& image, BitmapFormat format) {
    return guarded([&] {
        const vips::VImage& in = image.vips();
        vips::VImage colour = colourPart(in);
        std::optional<vips::VImage> alpha = alphaPart(in);
        bool wantsGrey = format == BitmapFormat::Gray8 || format == BitmapFormat::Gray16;
        if (wantsGrey && colour.bands() == 3) {
            colour = recombine(Image(tagged(colour)), {{0.2126, 0.7152, 0.0722}}).vips();
        } else if (!wantsGrey && colour.bands() == 1) {
            colour = vips::VImage::bandjoin({colour, colour, colour});
        }
        VipsBandFormat target =
            format == BitmapFormat::Gray16 || format == BitmapFormat::RGB16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        colour = rescaledTo(colour, target);
        vips::VImage out = colour;
        if (format == BitmapFormat::RGBA8Premultiplied) {
            vips::VImage a =
                alpha ? rescaledTo(*alpha, VIPS_FORMAT_UCHAR)
                      : vips::VImage::black(colour.width(), colour.height()).linear(0.0, 255.0).cast(VIPS_FORMAT_UCHAR);
            out = colour.bandjoin(a).premultiply();
            out = (out + 0.5).floor().cast(VIPS_FORMAT_UCHAR);
        }
        std::size_t size = 0;
        void* memory = out.write_to_memory(&size);
        Bitmap bitmap;
        bitmap.width = out.width();
        bitmap.height = out.height();
        bitmap.format = format;
        bitmap.bytesPerRow = static_cast<std::size_t>(bitmap.width) * bytesPerPixel(format);
        bitmap.data.assign(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
        g_free(memory);
        if (bitmap.data.size() != bitmap.bytesPerRow * bitmap.height)
            throw ImageError("The image gave an unexpected number of bytes.");
        return bitmap;
    });
}

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

}  // namespace

std::string encodeJPEG(const Bitmap& bitmap, int quality) {
    if (bitmap.format != BitmapFormat::RGB8 && bitmap.format != BitmapFormat::Gray8)
        throw ImageError("Only 8-bit grey or RGB pixels can be written as JPEG.");
    if (bitmap.width < 1 || bitmap.height < 1) throw ImageError("An image needs at least one pixel.");
    jpeg_compress_struct info{};
    JpegErrorManager errors{};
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
    jpeg_set_defaults(&info);
    info.density_unit = 0;  // aspect ratio only: no resolution is claimed
    info.X_density = 1;
    info.Y_density = 1;
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

}  // namespace palomir
