#include "platform/graphics/image.h"

#include <fcntl.h>
#include <gmodule.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/imagemagick_policy.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/system_log.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

void forwardVipsLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    LogLevel ours = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? LogLevel::error : LogLevel::defaultLevel;
    SystemLog::write(ours, domain ? domain : "VIPS", message ? message : "");
}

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

// normalised, as an Image: a grey file of one 8- or 16-bit band is a lookup of its levels,
// and the image remembers it.
Image normalisedImage(const vips::VImage& image) {
    const vips::VImage upright = image.autorot();
    if (const auto table = greyLevelTable(upright))
        return Image(tagged(upright.maplut(*table)), Image::LevelLookup{upright, *table, nullptr});
    return Image(normalised(image));
}

vips::VImage eightBit(vips::VImage image) {
    if (image.format() == VIPS_FORMAT_UCHAR) return image;
    if (image.format() == VIPS_FORMAT_USHORT)
        return image.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true));
    return rescaledTo(image, VIPS_FORMAT_UCHAR);
}

vips::VImage opaque16(const Image& image) {
    vips::VImage in = rescaledTo(image.vips(), VIPS_FORMAT_USHORT);
    if (hasAlphaBand(in)) {
        in = in.flatten(vips::VImage::option()
                            ->set("background", std::vector<double>(in.bands() - 1, 65535.0))
                            ->set("max_alpha", 65535.0));
        in = roundedTo(in, VIPS_FORMAT_USHORT);
    }
    return in;
}

// A float grey tile going onto a grey page stays float: its sRGB-encoded levels reach the
// page's Gray Gamma 2.2 conversion unrounded. Everything else is opaque16.
vips::VImage opaqueTile(const Image& image, int pageBands) {
    const vips::VImage& in = image.vips();
    if (pageBands != 1 || in.format() != VIPS_FORMAT_FLOAT || colourPart(in).bands() != 1) return opaque16(image);
    if (!hasAlphaBand(in)) return in;
    return in.flatten(vips::VImage::option()->set("background", std::vector<double>{1.0})->set("max_alpha", 1.0))
        .cast(VIPS_FORMAT_FLOAT);
}

vips::VImage withBands(const vips::VImage& image, int bands) {
    if (image.bands() == bands) return image;
    if (bands == 3 && image.bands() == 1) return image.bandjoin(image).bandjoin(image);
    if (bands == 1 && image.bands() == 3)
        return roundedTo(image.recomb(vips::VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722)), image.format());
    throw ImageError("Unsupported band layout.");
}

}  // namespace

namespace {

std::atomic<bool> started{false};

constexpr const char* kImagingProgramName = "palomir-pro";

// libvips, as it starts, writes the folder it is installed under into the environment
// (VIPSHOME) unless it is there already. It starts on first use, mostly on a worker while the
// window thread and others read the environment, and changing the environment then lets a
// reader walk an array that was just freed. So the folder goes there as the program loads,
// before any thread starts, and libvips finds it and changes nothing. Programs we start get
// the environment without it, as the user's.
// libvips maps every module it finds in its home's module folder as it starts. Of those a
// distribution ships, only ImageMagick's decodes a kind we read (BMP and PSD, under our
// policy); the others bring HEIF, JPEG XL, PDF and slide libraries whose loaders stay blocked,
// and cost about 40 ms and 10 MiB at the first picture. So while the modules lie where libvips
// was configured to find them, its home is one that does not exist, and ImageMagick's module
// is loaded from there by name once libvips is up. Else libvips' own guess is taken, with
// every module it finds there.
constexpr const char* kHomeWithoutModules = "/nonexistent";
bool modulesLoadedByName = false;

void placeImagingHome() {
    if (std::getenv("VIPSHOME")) return;
    std::string home;
    std::error_code error;
    if (std::filesystem::is_directory(configuredImagingModules(), error)) {
        home = kHomeWithoutModules;
        modulesLoadedByName = true;
    } else {
        const char* guessed = vips_guess_prefix(kImagingProgramName, "VIPSHOME");
        home = guessed ? guessed : "";
        ::unsetenv("VIPSHOME");
    }
    if (!home.empty()) setEnvironmentForThisProcessOnly("VIPSHOME", home);
}

void loadImageMagickModule() {
    if (vips_type_find("VipsForeignLoad", "magickload_buffer") != 0) return;
    const std::filesystem::path module = configuredImagingModules() / "vips-magick.so";
    std::error_code error;
    GModule* loaded =
        std::filesystem::is_regular_file(module, error) ? g_module_open(module.c_str(), G_MODULE_BIND_LAZY) : nullptr;
    if (loaded)
        g_module_make_resident(loaded);
    else
        SystemLog::write(LogLevel::error, "VIPS",
                         "The image library's ImageMagick module could not be loaded, so BMP and PSD files cannot "
                         "be opened.");
}

// Static initialisation runs on the thread that runs main, before main starts any thread.
[[maybe_unused]] const bool imagingHomePlaced = (placeImagingHome(), true);

}  // namespace

std::filesystem::path configuredImagingModules() {
    return std::filesystem::path(PALOMIR_VIPS_LIBDIR) /
           ("vips-modules-" + std::to_string(VIPS_MAJOR_VERSION) + "." + std::to_string(VIPS_MINOR_VERSION));
}

void ensureImagingStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT(kImagingProgramName) != 0) throw ImageError("The image library could not be started.");
        if (modulesLoadedByName) loadImageMagickModule();
        // Only the decoders of the kinds we read stay reachable, and none by a file name:
        // ImageFile hands them a source or bytes it read itself.
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char* loader :
             {"VipsForeignLoadJpegSource", "VipsForeignLoadTiffSource", "VipsForeignLoadPngSource",
              "VipsForeignLoadNsgifSource", "VipsForeignLoadJpegBuffer", "VipsForeignLoadTiffBuffer",
              "VipsForeignLoadPngBuffer", "VipsForeignLoadNsgifBuffer"})
            vips_operation_block_set(loader, FALSE);
        // ImageMagick only under our policy, which keeps it to its BMP and PSD coders.
        if (imageMagickConfined())
            vips_operation_block_set("VipsForeignLoadMagickBuffer", FALSE);
        else
            SystemLog::write(LogLevel::error, "VIPS",
                             "ImageMagick's policy is not in force, so BMP and PSD files cannot be opened.");
        vips_cache_set_max_mem(256ull * 1024 * 1024);
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE),
                          forwardVipsLog, nullptr);
        applyImagingWorkerCap();
        started.store(true);
    });
}

bool imagingStarted() { return started.load(); }

Image::Image(vips::VImage image) : image_(std::move(image)) {}

Image::Image(vips::VImage image, LevelLookup lookup)
    : image_(std::move(image)), lookup_(std::make_shared<const LevelLookup>(std::move(lookup))) {}

PixelDepth Image::depth() const {
    switch (image_.format()) {
    case VIPS_FORMAT_UCHAR: return PixelDepth::u8;
    case VIPS_FORMAT_USHORT: return PixelDepth::u16;
    default: return PixelDepth::float32;
    }
}

bool Image::readsInOnePass() const { return image_.get_typeof(VIPS_META_SEQUENTIAL) != 0; }

double Image::maxValue() const {
    switch (depth()) {
    case PixelDepth::u8: return 255.0;
    case PixelDepth::u16: return 65535.0;
    case PixelDepth::float32: return 1.0;
    }
    return 1.0;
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

namespace {

std::optional<ImageFileKind> kindOf(std::string_view head) {
    auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts("\xff\xd8\xff")) return ImageFileKind::jpeg;
    if (starts({"II*\0", 4}) || starts({"MM\0*", 4}) || starts({"II+\0", 4}) || starts({"MM\0+", 4}))
        return ImageFileKind::tiff;
    if (starts("\x89PNG\r\n\x1a\n")) return ImageFileKind::png;
    if (starts("GIF8")) return ImageFileKind::gif;
    if (starts("BM")) return ImageFileKind::bmp;
    if (starts("8BPS")) return ImageFileKind::psd;
    return std::nullopt;
}

vips::VError loadError(const std::string& reason) {
    vips_error("palomir", "%s", reason.c_str());
    return vips::VError();
}

// The whole file in a buffer libvips owns, for ImageMagick: within imageBytesLimit.
VipsBlob* fileBytes(const RegularFile& file) {
    auto own = file.reopened();
    if (!own) throw loadError("the image file could not be read again");
    if (own->size() > imageBytesLimit) throw loadError("the image file is too large");
    auto* bytes = static_cast<char*>(g_malloc(std::max<std::uint64_t>(own->size(), 1)));
    std::size_t length = 0;
    bool tooLarge = false;
    const bool read = own->readPieces(1 << 20, [&](std::span<const char> piece) {
        if (length + piece.size() > own->size()) {  // grew while read
            tooLarge = true;
            return false;
        }
        std::copy(piece.begin(), piece.end(), bytes + length);
        length += piece.size();
        return true;
    });
    if (!read || tooLarge) {
        g_free(bytes);
        throw loadError(tooLarge ? "the image file grew while it was read" : "the image file could not be read");
    }
    return vips_blob_new(reinterpret_cast<VipsCallbackFn>(vips_area_free_cb), bytes, length);
}

}  // namespace

std::optional<ImageFile> ImageFile::open(const std::filesystem::path& path) {
    auto opened = RegularFile::open(path);
    auto* file = std::get_if<RegularFile>(&opened);
    if (!file) return std::nullopt;
    std::string head;
    file->readPieces(8, [&](std::span<const char> piece) {
        head.append(piece.data(), piece.size());
        return head.size() < 8;
    });
    const auto kind = kindOf(head);
    if (!kind) return std::nullopt;
    if ((*kind == ImageFileKind::bmp || *kind == ImageFileKind::psd) && file->size() > imageBytesLimit)
        return std::nullopt;
    return ImageFile(std::make_shared<const RegularFile>(std::move(*file)), *kind);
}

vips::VImage ImageFile::load(vips::VOption* options) const {
    ensureImagingStarted();
    vips::VImage image;
    if (kind_ == ImageFileKind::bmp || kind_ == ImageFileKind::psd) {
        // libvips has no source loader of its own for these, nor one through ImageMagick 6.
        VipsBlob* blob = nullptr;
        try {
            blob = fileBytes(*file_);
        } catch (...) {
            delete options;
            throw;
        }
        try {
            vips::VImage::call("magickload_buffer", options->set("buffer", blob)->set("out", &image));
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
        vips_area_unref(VIPS_AREA(blob));
        return image;
    }
    const char* loader = kind_ == ImageFileKind::jpeg   ? "jpegload_source"
                         : kind_ == ImageFileKind::tiff ? "tiffload_source"
                         : kind_ == ImageFileKind::png  ? "pngload_source"
                                                        : "gifload_source";
    // A descriptor of its own for each decode: a lazily decoded image reads on long after,
    // and two decodes of one file must not move each other's read position.
    auto own = file_->reopened();
    if (!own) {
        delete options;
        throw loadError("the image file could not be read again");
    }
    // The source keeps a duplicate of the descriptor; ours closes here.
    vips::VSource source = vips::VSource::new_from_descriptor(own->descriptor());
    vips::VImage::call(loader, options->set("source", source)->set("out", &image));
    return image;
}

namespace {

int ignoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using TIFFHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// libtiff on a descriptor of its own on the very file opened, its messages unsaid.
TIFFHandle openTIFF(const RegularFile& file) {
    const auto own = file.reopened();
    if (!own) return {nullptr, TIFFClose};
    // libtiff closes the descriptor it is given; ours stays with `own`.
    const int fd = ::fcntl(own->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return {nullptr, TIFFClose};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, ignoreTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffMessage, nullptr);
    TIFF* tiff = TIFFFdOpenExt(fd, "image", "r", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) ::close(fd);
    return {tiff, TIFFClose};
}

}  // namespace

bool ImageFile::isTiledTIFF() const {
    if (kind_ != ImageFileKind::tiff) return false;
    const TIFFHandle tiff = openTIFF(*file_);
    return tiff && TIFFIsTiled(tiff.get()) != 0;
}

std::shared_ptr<const StoredGreyRows> ImageFile::storedGreyRows() const {
    if (kind_ != ImageFileKind::tiff) return nullptr;
    const TIFFHandle handle = openTIFF(*file_);
    if (!handle) return nullptr;
    TIFF* const tiff = handle.get();
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint16_t compression = 0, samples = 0, bits = 0, format = 0, photometric = 0, planar = 0, orientation = 0,
                  extra = 0;
    std::uint16_t* extraKinds = nullptr;
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) ||
        !TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts))
        return nullptr;
    if (compression != COMPRESSION_NONE || samples != 1 || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT ||
        photometric != PHOTOMETRIC_MINISBLACK || planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
        extra != 0 || width < 1 || height < 1 || width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) || offsets == nullptr || counts == nullptr)
        return nullptr;
    const std::uint32_t perStrip = std::min(std::max<std::uint32_t>(rowsPerStrip, 1), height);
    const std::uint64_t strips = (static_cast<std::uint64_t>(height) + perStrip - 1) / perStrip;
    if (TIFFNumberOfStrips(tiff) != strips) return nullptr;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * (bits / 8);
    auto result = std::make_shared<StoredGreyRows>();
    result->file = file_;
    result->width = static_cast<int>(width);
    result->height = static_cast<int>(height);
    result->bits = bits;
    result->bigEndian = TIFFIsBigEndian(tiff) != 0;
    result->rowsPerStrip = static_cast<int>(perStrip);
    for (std::uint64_t strip = 0; strip < strips; ++strip) {
        const std::uint64_t rows = std::min<std::uint64_t>(perStrip, height - strip * perStrip);
        const std::uint64_t bytes = rows * rowBytes;
        // A strip cut short is left to libvips, which says what it makes of it.
        if (counts[strip] < bytes || offsets[strip] > file_->size() || file_->size() - offsets[strip] < bytes)
            return nullptr;
        result->stripOffsets.push_back(offsets[strip]);
    }
    return result;
}

std::optional<ImageFileKind> imageFileKind(const std::filesystem::path& path) {
    const auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    return file->kind();
}

namespace {

std::optional<Image> openForRandomAccess(const ImageFile& file) {
    try {
        return guarded([&] {
            vips::VImage image =
                file.load(vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM)->set("fail", false));
            return std::optional<Image>(normalisedImage(image));
        });
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Image> openImage(const std::filesystem::path& path) {
    const auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    return openForRandomAccess(*file);
}

std::optional<Image> openImageForOnePass(const std::filesystem::path& path) {
    const auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    try {
        const bool upright = guarded([&] {
            vips::VImage header = file->load(vips::VImage::option()->set("fail", false));
            return header.get_typeof(VIPS_META_ORIENTATION) == 0 || header.get_int(VIPS_META_ORIENTATION) <= 1;
        });
        // Turning an image needs its rows out of order; a tiled TIFF is read by tiles anyway.
        if (!upright || file->isTiledTIFF()) return openForRandomAccess(*file);
        return guarded([&] {
            vips::VImage image =
                file->load(vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail", false));
            Image opened = normalisedImage(image);
            const Image::LevelLookup* lookup = opened.levelLookup();
            if (!lookup) return std::optional<Image>(opened);
            auto stored = file->storedGreyRows();
            if (!stored || stored->width != lookup->levels.width() || stored->height != lookup->levels.height() ||
                (stored->bits == 16) != (lookup->levels.format() == VIPS_FORMAT_USHORT))
                return std::optional<Image>(opened);
            return std::optional<Image>(
                Image(opened.vips(), Image::LevelLookup{lookup->levels, lookup->table, std::move(stored)}));
        });
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

std::optional<Image> openImageAsStored(const std::filesystem::path& path) {
    const auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    try {
        return guarded([&] {
            vips::VImage image = file->load(vips::VImage::option()->set("fail", false));
            return std::optional<Image>(Image(image));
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
    const auto file = ImageFile::open(path);
    if (!file) return std::nullopt;
    try {
        return guarded([&] {
            auto load = [&](int shrink) {
                // A file cut short fails here rather than showing grey where its rows are missing;
                // the add that asked for the preview says so.
                auto* options = vips::VImage::option()
                                    ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                    ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
                if (file->kind() == ImageFileKind::jpeg) options->set("shrink", shrink);
                return file->load(options);
            };
            vips::VImage image = load(1);
            if (file->kind() == ImageFileKind::jpeg) {
                // libvips' thumbnail leaves a factor of two to its final resize, so it would
                // decode a 6000-pixel JPEG whole for 1600. The decoder shrinks by 2, 4 or 8
                // itself: the largest of those that leaves maxSide pixels, then a resize for
                // the rest.
                const double factor = std::max(image.width(), image.height()) / static_cast<double>(maxSide);
                int shrink = 1;
                while (shrink < 8 && shrink * 2 <= factor) shrink *= 2;
                if (shrink > 1) image = load(shrink);
            }
            image = image.thumbnail_image(maxSide, vips::VImage::option()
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

namespace {

// One weighted sum of three integer bands, at their depth: what recomb, + 0.5 and the cast
// give, in one pass over the rows instead of three (recomb's float picture of the whole
// source was most of a one-pass save's serial time). The arithmetic is libvips': the
// products summed in double from 0, stored as float, 0.5 added in float, truncated and
// clipped to the depth.
template <typename Sample>
int sumRows(VipsRegion* out, void* sequence, void*, void* weights, gboolean*) {
    auto* in = static_cast<VipsRegion*>(sequence);
    const VipsRect* area = &out->valid;
    if (vips_region_prepare(in, area)) return -1;
    const double* w = static_cast<const double*>(weights);
    const double w0 = w[0], w1 = w[1], w2 = w[2];
    constexpr int top = std::numeric_limits<Sample>::max();
    for (int y = 0; y < area->height; ++y) {
        const auto* p = reinterpret_cast<const Sample*>(VIPS_REGION_ADDR(in, area->left, area->top + y));
        auto* q = reinterpret_cast<Sample*>(VIPS_REGION_ADDR(out, area->left, area->top + y));
        for (int x = 0; x < area->width; ++x, p += 3) {
            double t = 0.0;
            t += w0 * p[0];
            t += w1 * p[1];
            t += w2 * p[2];
            const int level = static_cast<int>(static_cast<float>(t) + 0.5f);
            q[x] = static_cast<Sample>(std::clamp(level, 0, top));
        }
    }
    return 0;
}

// The result keeps the input's metadata, so a picture read in one pass still says so and a
// resample after it adds its cache.
vips::VImage weightedSum(const vips::VImage& colour, const std::array<double, 3>& row) {
    VipsImage* in = colour.get_image();
    VipsImage* out = vips_image_new();
    VipsImage* inputs[] = {in, nullptr};
    if (vips_image_pipeline_array(out, VIPS_DEMAND_STYLE_THINSTRIP, inputs)) {
        g_object_unref(out);
        throw vips::VError();
    }
    out->Bands = 1;
    auto* weights = static_cast<double*>(vips_malloc(VIPS_OBJECT(out), sizeof(double) * 3));
    std::copy(row.begin(), row.end(), weights);
    // The output holds its input for as long as it lives.
    g_object_ref(in);
    vips_object_local(out, in);
    const int failed = vips_image_generate(
        out, vips_start_one, colour.format() == VIPS_FORMAT_UCHAR ? sumRows<std::uint8_t> : sumRows<std::uint16_t>,
        vips_stop_one, in, weights);
    vips::VImage result(out);
    if (failed) throw vips::VError();
    return result;
}

}  // namespace

Image recombine(const Image& image, const std::vector<std::array<double, 3>>& rows) {
    if (image.colorBands() == 1) return image;
    return guarded([&] {
        const vips::VImage& in = image.vips();
        if (rows.size() == 1 && (in.format() == VIPS_FORMAT_UCHAR || in.format() == VIPS_FORMAT_USHORT)) {
            const vips::VImage colour = colourPart(in);
            if (colour.bands() == 3) return Image(tagged(withAlpha(weightedSum(colour, rows[0]), alphaPart(in))));
        }
        std::vector<double> matrix;
        for (const auto& row : rows) matrix.insert(matrix.end(), row.begin(), row.end());
        vips::VImage m =
            vips::VImage::new_matrix(3, static_cast<int>(rows.size()), matrix.data(), static_cast<int>(matrix.size()));
        vips::VImage colour = colourPart(in).recomb(m);
        colour = in.format() != VIPS_FORMAT_FLOAT ? roundedTo(colour, in.format()) : colour.cast(in.format());
        return Image(tagged(withAlpha(colour, alphaPart(in))));
    });
}

Image flipHorizontal(const Image& image) {
    return guarded([&] {
        vips::VImage flipped = tagged(image.vips().flip(VIPS_DIRECTION_HORIZONTAL));
        // A lookup of levels turned round is the lookup of the levels turned round.
        if (const Image::LevelLookup* lookup = image.levelLookup()) {
            std::shared_ptr<StoredGreyRows> stored;
            if (lookup->stored) {
                stored = std::make_shared<StoredGreyRows>(*lookup->stored);
                stored->mirrored = !stored->mirrored;
            }
            return Image(flipped, Image::LevelLookup{lookup->levels.flip(VIPS_DIRECTION_HORIZONTAL), lookup->table,
                                                     std::move(stored)});
        }
        return Image(flipped);
    });
}

std::optional<Image> foldedPointSteps(const Image& image, const std::function<Image(const Image&)>& steps) {
    const Image::LevelLookup* lookup = image.levelLookup();
    if (!lookup) return std::nullopt;
    return guarded([&]() -> std::optional<Image> {
        const bool sixteen = lookup->levels.format() == VIPS_FORMAT_USHORT;
        const vips::VImage ramp = vips::VImage::identity(vips::VImage::option()->set("ushort", sixteen));
        const Image before(tagged(ramp.maplut(lookup->table)));
        const Image after = steps(before);
        if (after.vips().get_image() == before.vips().get_image()) return std::nullopt;
        if (after.width() != before.width() || after.height() != 1)
            throw ImageError("The steps did not keep one pixel for each level.");
        const vips::VImage table = after.vips().copy_memory();
        return Image(tagged(lookup->levels.maplut(table)), Image::LevelLookup{lookup->levels, table, lookup->stored});
    });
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
int tableEntries(const Image& image) { return image.depth() == PixelDepth::u8 ? 256 : 65536; }

namespace {

template <class Level>
Image mapThroughLevels(const Image& image, const std::vector<Level>& table, int tableBands) {
    return guarded([&] {
        const vips::VImage& in = image.vips();
        vips::VImage colour = colourPart(in);
        if (in.format() != VIPS_FORMAT_UCHAR && in.format() != VIPS_FORMAT_USHORT)
            colour = rescaledTo(colour, VIPS_FORMAT_USHORT);
        const int entries = tableEntries(image);
        if (tableBands < 1 || table.size() != static_cast<std::size_t>(entries) * tableBands)
            throw ImageError("The lookup table does not match the image's depth.");
        if (tableBands > 1 && colour.bands() != 1 && colour.bands() != tableBands)
            throw ImageError("The lookup table does not match the image's bands.");
        const VipsBandFormat format = sizeof(Level) == 1 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
        const vips::VImage lut = memoryCopy(table.data(), table.size() * sizeof(Level), entries, 1, tableBands, format);
        return Image(tagged(withAlpha(colour.maplut(lut), alphaPart(in))));
    });
}

}  // namespace

Image mapThroughTable(const Image& image, const std::vector<std::uint16_t>& table, int tableBands) {
    return mapThroughLevels(image, table, tableBands);
}

Image mapThroughTable(const Image& image, const std::vector<std::uint8_t>& table, int tableBands) {
    return mapThroughLevels(image, table, tableBands);
}

Image flattenOnWhite(const Image& image) {
    if (!image.hasAlpha()) return image;
    return guarded([&] {
        const vips::VImage& in = image.vips();
        double top = image.maxValue();
        vips::VImage flat = in.flatten(
            vips::VImage::option()->set("background", std::vector<double>(in.bands() - 1, top))->set("max_alpha", top));
        return Image(tagged(in.format() != VIPS_FORMAT_FLOAT ? roundedTo(flat, in.format()) : flat.cast(in.format())));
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
Image whitePage(int width, int height, int colourBands) {
    ensureImagingStarted();
    return guarded([&] {
        if (width < 1 || height < 1) throw ImageError("A page needs at least one pixel.");
        vips::VImage page =
            vips::VImage::black(width, height, vips::VImage::option()->set("bands", colourBands)) + 65535;
        return Image(tagged(page.cast(VIPS_FORMAT_USHORT)));
    });
}

Image cropImage(const Image& image, int x, int y, int width, int height) {
    return guarded([&] { return Image(tagged(image.vips().crop(x, y, width, height))); });
}

Image insertOpaque(const Image& page, const Image& tile, int x, int y) {
    return guarded([&] {
        vips::VImage base = page.vips();
        vips::VImage t = withBands(opaqueTile(tile, base.bands()), base.bands());
        // A float tile makes the whole page float (the insert takes the wider format anyway).
        const VipsBandFormat format = t.format() == VIPS_FORMAT_FLOAT || base.format() == VIPS_FORMAT_FLOAT
                                          ? VIPS_FORMAT_FLOAT
                                          : VIPS_FORMAT_USHORT;
        if (base.format() != format) base = rescaledTo(base, format);
        if (t.format() != format) t = rescaledTo(t, format);
        return Image(tagged(base.insert(t, x, y)));
    });
}

Image pageTile(const Image& tile, int colourBands) {
    return guarded([&] { return Image(tagged(withBands(opaqueTile(tile, colourBands), colourBands))); });
}

Image withWorkerLimit(const Image& image, int workers) {
    return guarded([&] {
        vips::VImage limited = image.vips().copy();
        limited.set(VIPS_META_CONCURRENCY, std::max(1, workers));
        return Image(limited);
    });
}

Image rotateQuarterTurnsClockwise(const Image& image, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0) return image;
    return guarded([&] {
        VipsAngle angle = q == 1 ? VIPS_ANGLE_D90 : q == 2 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D270;
        return Image(tagged(image.vips().rot(angle)));
    });
}

void releaseCachedOperations() {
    // Trimming to nothing and back empties the cache without tearing it down.
    static std::mutex lock;
    std::lock_guard guard(lock);
    const int max = vips_cache_get_max();
    vips_cache_set_max(0);
    vips_cache_set_max(max);
}

}  // namespace palomir
