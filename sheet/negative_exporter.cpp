#include "sheet/negative_exporter.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <lcms2.h>

#include "platform/foundation/atomic_file.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/gray_image_files.h"
#include "platform/graphics/image_compositing.h"
#include "sheet/render_cancellation.h"

namespace palomir {

namespace {
constexpr long long kBandBytes = 67'108'864;

long long rgbaRowBytes(int width, int bits) { return std::max(1LL, static_cast<long long>(width) * (bits == 16 ? 8 : 4)); }

// Allocation failure of the page buffer is an ordinary failure, not an exception.
bool allocate(std::vector<std::uint8_t>& buffer, std::size_t size) {
    try {
        buffer.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
}  // namespace

int NegativeExporter::rgbBandRows(int width, int bits) {
    return static_cast<int>(std::max(64LL, kBandBytes / rgbaRowBytes(width, bits)));
}

int NegativeExporter::grayBandRows(int width, int height, int bits) {
    return static_cast<int>(std::max(256LL, std::min<long long>(height, kBandBytes / rgbaRowBytes(width, bits))));
}

std::optional<SheetBitmap> NegativeExporter::renderRGB(const Image& image, int bits, const Overlay& overlay) const {
    const int W = image.width(), H = image.height();
    if (W < 1 || H < 1 || (bits != 8 && bits != 16)) return std::nullopt;
    SheetBitmap out;
    out.width = W;
    out.height = H;
    out.bitsPerComponent = bits;
    out.space = SheetBitmap::Space::sRGB;
    out.bytesPerRow = static_cast<std::size_t>(rgbaRowBytes(W, bits));
    if (!allocate(out.data, out.bytesPerRow * static_cast<std::size_t>(H))) return std::nullopt;
    const int band = bandRowsForTesting.value_or(rgbBandRows(W, bits));
    try {
        for (int v = 0; v < H; v += band) {
            if (RenderCancellation::currentIsCancelled()) return std::nullopt;
            const int rows = std::min(band, H - v);
            if (bandObserverForTesting) bandObserverForTesting(v, rows);
            renderRowsRGBA(image, v, rows, bits == 16, out.row(v), out.bytesPerRow);
        }
    } catch (const ImageError&) {
        return std::nullopt;
    }
    if (overlay) overlay(out);
    return out;
}

std::optional<SheetBitmap> NegativeExporter::renderGray(const Image& image, int bits, const Progress& progress,
                                                        const Overlay& overlay) const {
    const int W = image.width(), H = image.height();
    if (W < 1 || H < 1 || (bits != 8 && bits != 16)) return std::nullopt;
    SheetBitmap out;
    out.width = W;
    out.height = H;
    out.bitsPerComponent = bits;
    out.space = SheetBitmap::Space::grayGamma22;
    out.bytesPerRow = static_cast<std::size_t>(W) * (bits / 8);
    if (!allocate(out.data, out.bytesPerRow * static_cast<std::size_t>(H))) return std::nullopt;

    ColorProfile srgb = color_profiles::sRGB();
    ColorProfile grey = color_profiles::grayGamma22();
    // Unoptimised: the optimised transform strays by up to 1,200/65535 near black.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb.handle(), bits == 16 ? TYPE_RGBA_16 : TYPE_RGBA_8, grey.handle(),
                           bits == 16 ? TYPE_GRAY_16 : TYPE_GRAY_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (!transform) return std::nullopt;
    struct Release {
        cmsHTRANSFORM t;
        ~Release() { cmsDeleteTransform(t); }
    } release{transform};

    const int band = bandRowsForTesting.value_or(grayBandRows(W, H, bits));
    const std::size_t rgbaBytes = static_cast<std::size_t>(rgbaRowBytes(W, bits));
    std::vector<std::uint8_t> rgba;
    if (!allocate(rgba, rgbaBytes * static_cast<std::size_t>(std::min(band, H)))) return std::nullopt;
    try {
        for (int g = 0; g < H;) {
            if (RenderCancellation::currentIsCancelled()) return std::nullopt;
            const int rows = std::min(H - g, band);
            if (bandObserverForTesting) bandObserverForTesting(g, rows);
            renderRowsRGBA(image, g, rows, bits == 16, rgba.data(), rgbaBytes);
            for (int r = 0; r < rows; ++r)
                cmsDoTransform(transform, rgba.data() + rgbaBytes * r, out.row(g + r), static_cast<cmsUInt32Number>(W));
            g += rows;
            if (progress) progress(g == H ? 1.0 : static_cast<double>(g) / H);
        }
    } catch (const ImageError&) {
        return std::nullopt;
    }
    if (overlay) overlay(out);
    return out;
}

bool NegativeExporter::write(const Image& image, const std::filesystem::path& path, NegativeFileFormat format) const {
    const int bits = format == NegativeFileFormat::tiff16 ? 16 : 8;
    auto bitmap = renderGray(image, bits);
    if (!bitmap) return false;
    try {
        const std::string bytes =
            format == NegativeFileFormat::png8
                ? encodeGrayPNG(bitmap->data.data(), bitmap->width, bitmap->height, bitmap->bytesPerRow)
                : encodeGrayTIFF(bitmap->data.data(), bitmap->width, bitmap->height, bitmap->bytesPerRow, bits);
        writeFileAtomically(path, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace palomir
