#include "sheet/negative_exporter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <lcms2.h>

#include "platform/dispatch/parallel_for.h"
#include "platform/foundation/atomic_file.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/gray_image_files.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"
#include "sheet/render_cancellation.h"

namespace palomir {

namespace {
constexpr long long kBandBytes = 67'108'864;
// The workers of a placement's pass when its source is read in one pass (see renderPageBands).
constexpr int kOnePassWorkers = 2;

long long rgbaRowBytes(int width, int bits) {
    return std::max(1LL, static_cast<long long>(width) * (bits == 16 ? 8 : 4));
}

// Allocation failure of the page buffer is an ordinary failure, not an exception.
bool allocate(std::vector<std::uint8_t>& buffer, std::size_t size, std::uint8_t fill = 0) {
    try {
        buffer.assign(size, fill);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
// sRGB RGBA to Gray Gamma 2.2 through one unoptimised lcms2 transform (the optimised one
// strays by up to 1,200/65535 near black). Neutral pixels, all of a grey sheet, take the
// transform's own result for their level from a table made with it, so the output is the
// same bit for bit, only faster; other pixels go through the transform one run at a time.
// The transform keeps no cache, so threads may share it.
class GreyConverter {
public:
    static std::optional<GreyConverter> make(int bits) {
        ColorProfile srgb = color_profiles::sRGB();
        ColorProfile grey = color_profiles::grayGamma22();
        const bool sixteen = bits == 16;
        cmsHTRANSFORM transform = cmsCreateTransform(srgb.handle(), sixteen ? TYPE_RGBA_16 : TYPE_RGBA_8, grey.handle(),
                                                     sixteen ? TYPE_GRAY_16 : TYPE_GRAY_8, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        if (!transform) return std::nullopt;
        GreyConverter converter(transform, sixteen);
        try {
            converter.fromFloat_.emplace(sixteen);
        } catch (const ImageError&) {
            return std::nullopt;
        }
        const int levels = sixteen ? 65536 : 256;
        if (sixteen) {
            std::vector<std::uint16_t> ramp(static_cast<std::size_t>(levels) * 4);
            for (int v = 0; v < levels; ++v)
                for (int c = 0; c < 4; ++c) ramp[4 * v + c] = static_cast<std::uint16_t>(c == 3 ? 65535 : v);
            converter.table16_.resize(levels);
            color_profiles::transformInPieces(transform, ramp.data(), 8, converter.table16_.data(), 2, ramp.size() / 4);
        } else {
            std::vector<std::uint8_t> ramp(static_cast<std::size_t>(levels) * 4);
            for (int v = 0; v < levels; ++v)
                for (int c = 0; c < 4; ++c) ramp[4 * v + c] = static_cast<std::uint8_t>(c == 3 ? 255 : v);
            converter.table8_.resize(levels);
            color_profiles::transformInPieces(transform, ramp.data(), 4, converter.table8_.data(), 1, ramp.size() / 4);
        }
        return converter;
    }

    // A row of neutral levels (what an RGBA row of R = G = B holds), converted in place.
    void convertNeutralRow(std::uint8_t* row, int width) const {
        if (sixteen_) {
            auto* levels = reinterpret_cast<std::uint16_t*>(row);
            for (int x = 0; x < width; ++x) levels[x] = table16_[levels[x]];
        } else {
            for (int x = 0; x < width; ++x) row[x] = table8_[row[x]];
        }
    }

    // Rows [y, y + rows) of a one-band image into Gray Gamma 2.2 rows `bytesPerRow` apart.
    // Integer levels are computed in place and take the table; float ones (grey that came in
    // as grey, its levels unrounded) go through lcms2 from a float band a few rows at a time.
    void drawGreyRows(const Image& image, int y, int rows, std::uint8_t* destination, std::size_t bytesPerRow) const {
        const int width = image.width();
        if (image.depth() != PixelDepth::float32) {
            renderRowsGrey(image, y, rows, sixteen_, destination, bytesPerRow);
            forEachRowChunk(rows, [&](int r) { convertNeutralRow(destination + bytesPerRow * r, width); });
            return;
        }
        const int chunk = static_cast<int>(std::max<long long>(16, kFloatChunkBytes / (4LL * std::max(1, width))));
        std::vector<float> levels(static_cast<std::size_t>(width) * std::min(chunk, rows));
        for (int first = 0; first < rows; first += chunk) {
            const int count = std::min(chunk, rows - first);
            renderRowsGreyFloat(image, y + first, count, levels.data(), static_cast<std::size_t>(width) * 4);
            forEachRowChunk(count, [&](int r) {
                fromFloat_->convertRow(levels.data() + static_cast<std::size_t>(width) * r,
                                       destination + bytesPerRow * static_cast<std::size_t>(first + r), width);
            });
        }
    }

    // A one-band image of the written depth with its levels taken to Gray Gamma 2.2 by a
    // lookup of the neutral table in the image's own pipeline, so libvips' workers do it as
    // they compute the pixels (joined to the lookup before it when the image is a lookup of a
    // file's levels): what convertNeutralRow gives for its rows.
    Image neutralLookedUp(const Image& image) const {
        const auto step = [&](const Image& levels) {
            return sixteen_ ? mapThroughTable(levels, table16_, 1) : mapThroughTable(levels, table8_, 1);
        };
        if (auto folded = foldedPointSteps(image, step)) return *folded;
        return step(image);
    }

    // Rows as streamRows renders a one-band image (levels, or float for a float image) into
    // Gray Gamma 2.2 rows: what drawGreyRows gives for the same rows.
    void convertRenderedRows(const std::uint8_t* from, std::size_t fromBytesPerRow, bool fromFloat, int rows, int width,
                             std::uint8_t* destination, std::size_t bytesPerRow) const {
        if (!fromFloat) {
            const std::size_t rowBytes = static_cast<std::size_t>(width) * (sixteen_ ? 2 : 1);
            forEachRowChunk(rows, [&](int r) {
                std::uint8_t* row = destination + bytesPerRow * static_cast<std::size_t>(r);
                std::memcpy(row, from + fromBytesPerRow * static_cast<std::size_t>(r), rowBytes);
                convertNeutralRow(row, width);
            });
            return;
        }
        forEachRowChunk(rows, [&](int r) {
            fromFloat_->convertRow(reinterpret_cast<const float*>(from + fromBytesPerRow * static_cast<std::size_t>(r)),
                                   destination + bytesPerRow * static_cast<std::size_t>(r), width);
        });
    }

    void convertRow(const std::uint8_t* rgba, std::uint8_t* grey, int width) const {
        if (sixteen_)
            convert(reinterpret_cast<const std::uint16_t*>(rgba), reinterpret_cast<std::uint16_t*>(grey), width,
                    table16_);
        else
            convert(rgba, grey, width, table8_);
    }

private:
    GreyConverter(cmsHTRANSFORM transform, bool sixteen)
        : transform_(transform, [](void* t) { cmsDeleteTransform(t); }), sixteen_(sixteen) {}

    template <class T>
    void convert(const T* in, T* out, int width, const std::vector<T>& table) const {
        int x = 0;
        while (x < width) {
            const T* p = in + 4 * static_cast<std::size_t>(x);
            if (p[0] == p[1] && p[1] == p[2]) {
                out[x++] = table[p[0]];
                continue;
            }
            int end = x + 1;
            while (end < width) {
                const T* q = in + 4 * static_cast<std::size_t>(end);
                if (q[0] == q[1] && q[1] == q[2]) break;
                ++end;
            }
            cmsDoTransform(transform_.get(), p, out + x, static_cast<cmsUInt32Number>(end - x));
            x = end;
        }
    }

    // Rows convert independently; they are shared out over the cores sixteen at a time.
    template <class F>
    static void forEachRowChunk(int rows, const F& convert) {
        const std::size_t chunks = static_cast<std::size_t>((rows + 15) / 16);
        parallelFor(chunks, [&](std::size_t chunk) {
            const int end = std::min(rows, static_cast<int>(chunk + 1) * 16);
            for (int r = static_cast<int>(chunk) * 16; r < end; ++r) convert(r);
        });
    }

    static constexpr long long kFloatChunkBytes = 16'777'216;
    std::shared_ptr<void> transform_;
    std::optional<color_profiles::SRGBGreyToGrayGamma22> fromFloat_;
    bool sixteen_;
    std::vector<std::uint16_t> table16_;
    std::vector<std::uint8_t> table8_;
};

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

bool NegativeExporter::renderGrayBands(const Image& image, int bits, const Progress& progress,
                                       const GrayBandTarget& target) const {
    if (image.readsInOnePass()) {
        if (!streamGrayRows(image, bits, target)) return false;
        if (progress) progress(1.0);
        return true;
    }
    const int W = image.width(), H = image.height();
    const auto converter = GreyConverter::make(bits);
    if (!converter) return false;

    const int band = bandRowsForTesting.value_or(grayBandRows(W, H, bits));
    // A one-band sheet (every grey sheet) is neutral throughout: its levels go straight into
    // the bitmap's rows and through the converter's table for neutral pixels, which gives the
    // very values of the RGBA band and the transform without a band buffer.
    const bool neutral = image.bands() == 1;
    const std::size_t rgbaBytes = static_cast<std::size_t>(rgbaRowBytes(W, bits));
    std::vector<std::uint8_t> rgba;
    if (!neutral && !allocate(rgba, rgbaBytes * static_cast<std::size_t>(std::min(band, H)))) return false;
    try {
        for (int g = 0; g < H;) {
            if (RenderCancellation::currentIsCancelled()) return false;
            const int rows = std::min(H - g, band);
            if (bandObserverForTesting) bandObserverForTesting(g, rows);
            // Named copies, not a structured binding: the lambda below captures them (clang 14).
            const auto given = target.rows(g, rows);
            std::uint8_t* const grey = given.first;
            const std::size_t bytesPerRow = given.second;
            if (!grey) return false;
            if (neutral) {
                converter->drawGreyRows(image, g, rows, grey, bytesPerRow);
            } else {
                renderRowsRGBA(image, g, rows, bits == 16, rgba.data(), rgbaBytes);
                // Rows convert independently; the band's rows are shared out over the cores.
                const std::size_t chunks = static_cast<std::size_t>((rows + 15) / 16);
                parallelFor(chunks, [&](std::size_t chunk) {
                    const int end = std::min(rows, static_cast<int>(chunk + 1) * 16);
                    for (int r = static_cast<int>(chunk) * 16; r < end; ++r)
                        converter->convertRow(rgba.data() + rgbaBytes * r,
                                              grey + bytesPerRow * static_cast<std::size_t>(r), W);
                });
            }
            if (target.done) target.done(grey, rows, bytesPerRow);
            g += rows;
            if (progress) progress(g == H ? 1.0 : static_cast<double>(g) / H);
        }
    } catch (const ImageError&) {
        return false;
    }
    return true;
}

bool NegativeExporter::streamGrayRows(const Image& image, int bits, const GrayBandTarget& target) const {
    const int W = image.width();
    const auto converter = GreyConverter::make(bits);
    if (!converter) return false;
    const bool sixteen = bits == 16;
    const bool neutral = image.bands() == 1;
    const bool fromFloat = neutral && image.depth() == PixelDepth::float32;
    // Grey already at the written depth is converted in the pass itself; the runs are then
    // the file's rows.
    const bool lookedUp = neutral && !fromFloat && image.depth() == (sixteen ? PixelDepth::u16 : PixelDepth::u8);
    const Image pixels = lookedUp ? converter->neutralLookedUp(image) : image;
    const RowRendering rendering = !neutral    ? (sixteen ? RowRendering::rgba16 : RowRendering::rgba8)
                                   : fromFloat ? RowRendering::greyFloat
                                   : sixteen   ? RowRendering::grey16
                                               : RowRendering::grey8;
    // The runs come on libvips' own thread: a cancel is read from the calling thread's token,
    // and whatever the target throws stops the pass there.
    const std::shared_ptr<RenderCancellation> token = RenderCancellation::current();
    bool stopped = false;
    // Rows already in the written form go to a target that takes them as they are computed.
    const bool handedOn = lookedUp && target.doneTakesComputedRows && target.done;
    const auto handOn = [&](const std::uint8_t* rows, int count, std::size_t stride) {
        if (token && token->isCancelled()) {
            stopped = true;
            return false;
        }
        target.done(rows, count, stride);
        return true;
    };
    try {
        // Levels a file stores as they stand are looked up from its bytes, without libvips'
        // pass.
        if (handedOn && streamStoredRows(pixels, [&](const std::uint8_t* rows, int, int count, std::size_t stride) {
                return handOn(rows, count, stride);
            }))
            return true;
        streamRows(pixels, rendering, [&](const std::uint8_t* rows, int first, int count, std::size_t stride) {
            try {
                if (handedOn) return handOn(rows, count, stride);
                const auto given = token && token->isCancelled() ? std::pair<std::uint8_t*, std::size_t>{nullptr, 0}
                                                                 : target.rows(first, count);
                std::uint8_t* const grey = given.first;
                const std::size_t bytesPerRow = given.second;
                if (!grey) {
                    stopped = true;
                    return false;
                }
                if (lookedUp) {
                    const std::size_t rowBytes = static_cast<std::size_t>(W) * (sixteen ? 2 : 1);
                    for (int r = 0; r < count; ++r)
                        std::memcpy(grey + bytesPerRow * static_cast<std::size_t>(r),
                                    rows + stride * static_cast<std::size_t>(r), rowBytes);
                } else if (neutral) {
                    converter->convertRenderedRows(rows, stride, fromFloat, count, W, grey, bytesPerRow);
                } else {
                    const std::size_t chunks = static_cast<std::size_t>((count + 15) / 16);
                    parallelFor(chunks, [&](std::size_t chunk) {
                        const int end = std::min(count, static_cast<int>(chunk + 1) * 16);
                        for (int r = static_cast<int>(chunk) * 16; r < end; ++r)
                            converter->convertRow(rows + stride * static_cast<std::size_t>(r),
                                                  grey + bytesPerRow * static_cast<std::size_t>(r), W);
                    });
                }
                if (target.done) target.done(grey, count, bytesPerRow);
                return true;
            } catch (const std::exception&) {
                stopped = true;
                return false;
            }
        });
    } catch (const ImageError&) {
        return false;
    }
    return !stopped;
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
    GrayBandTarget target;
    target.rows = [&](int first, int) { return std::pair{out.row(first), out.bytesPerRow}; };
    if (!renderGrayBands(image, bits, progress, target)) return std::nullopt;
    if (overlay) overlay(out);
    return out;
}

namespace {

// Rows of a placed picture computed at once: as many as cover about 16 Mpx of its source.
// Each evaluation pays libvips' start and the resampler's overlap again, so a source of up to
// 16 Mpx (an ordinary photograph) is done in one; a very large source is cut finer, so a
// 900-Mpx one on a Letter page still reports progress every 141 rows, but never below enough
// rows for every worker to take strips of its own.
constexpr int kPlacementMinBandRows = 64;
constexpr long long kPlacementBandSourcePixels = 16'000'000;

int placementBandRows(int pictureHeight, long long sourcePixels) {
    if (sourcePixels <= 0) return kPlacementMinBandRows;
    const long long rows = (kPlacementBandSourcePixels * pictureHeight + sourcePixels - 1) / sourcePixels;
    return static_cast<int>(std::clamp<long long>(rows, kPlacementMinBandRows, std::max(pictureHeight, 1)));
}

}  // namespace

std::optional<SheetBitmap> NegativeExporter::renderPage(int W, int H, int colourBands, int bits,
                                                        const std::vector<MakePlacement>& placements, int workers,
                                                        const Progress& progress, const Overlay& overlay) const {
    if (W < 1 || H < 1 || (bits != 8 && bits != 16) || (colourBands != 1 && colourBands != 3)) return std::nullopt;
    const bool grey = colourBands == 1;
    const bool sixteen = bits == 16;
    SheetBitmap out;
    out.width = W;
    out.height = H;
    out.bitsPerComponent = bits;
    out.space = grey ? SheetBitmap::Space::grayGamma22 : SheetBitmap::Space::sRGB;
    const std::size_t pixelBytes = static_cast<std::size_t>(grey ? 1 : 4) * (bits / 8);
    out.bytesPerRow = static_cast<std::size_t>(W) * pixelBytes;

    std::optional<GreyConverter> converter;
    if (grey && !(converter = GreyConverter::make(bits))) return std::nullopt;
    // Rows [y, y + rows) of a picture of the page's bands, in output form, into rows
    // `bytesPerRow` apart.
    auto draw = [&](const Image& image, int y, int rows, std::uint8_t* origin, std::size_t bytesPerRow) {
        if (grey)
            converter->drawGreyRows(image, y, rows, origin, bytesPerRow);
        else
            renderRowsRGBA(image, y, rows, sixteen, origin, bytesPerRow);
    };
    try {
        // The page's white, converted as its pixels are, fills the bitmap in one pass.
        std::vector<std::uint8_t> pixel(pixelBytes);
        draw(whitePage(1, 1, colourBands), 0, 1, pixel.data(), pixelBytes);
        const bool uniform = std::all_of(pixel.begin(), pixel.end(), [&](std::uint8_t b) { return b == pixel[0]; });
        if (!allocate(out.data, out.bytesPerRow * static_cast<std::size_t>(H), pixel[0])) return std::nullopt;
        if (!uniform)
            for (std::size_t i = 0; i < out.data.size(); i += pixelBytes)
                std::copy(pixel.begin(), pixel.end(), out.data.begin() + static_cast<std::ptrdiff_t>(i));

        for (std::size_t i = 0; i < placements.size(); ++i) {
            if (RenderCancellation::currentIsCancelled()) return std::nullopt;
            std::optional<PagePlacement> placement = placements[i]();
            if (placement) {
                // Parts outside the page are cut off.
                const Image& picture = placement->image;
                const int left = std::max(0, placement->x), top = std::max(0, placement->y);
                const int right = std::min(W, placement->x + picture.width());
                const int bottom = std::min(H, placement->y + picture.height());
                if (right > left && bottom > top) {
                    const Image visible = withWorkerLimit(
                        cropImage(picture, left - placement->x, top - placement->y, right - left, bottom - top),
                        workers);
                    // A picture is computed a band of rows at a time, so a large source shows its
                    // progress and a cancel ends it within one band.
                    const int height = bottom - top;
                    const int bandRows = placementBandRows(picture.height(), placement->sourcePixels);
                    for (int y = 0; y < height; y += bandRows) {
                        if (RenderCancellation::currentIsCancelled()) return std::nullopt;
                        const int rows = std::min(bandRows, height - y);
                        draw(visible, y, rows, out.row(top + y) + static_cast<std::size_t>(left) * pixelBytes,
                             out.bytesPerRow);
                        if (progress && y + rows < height)
                            progress((static_cast<double>(i) + static_cast<double>(y + rows) / height) /
                                     static_cast<double>(placements.size()));
                    }
                }
                // libvips' operation cache would keep what the source decoded into.
                placement.reset();
                releaseCachedOperations();
            }
            if (progress) progress(static_cast<double>(i + 1) / static_cast<double>(placements.size()));
        }
        if (placements.empty() && progress) progress(1.0);
    } catch (const ImageError&) {
        return std::nullopt;
    }
    if (overlay) overlay(out);
    return out;
}

namespace {

// One placement of a page made in bands: its pixels computed in a single pass on a thread of
// its own and written into each band as the band is opened for it, so a source read in one
// pass is read once, and no more of the picture than libvips' buffers is ever held.
class PlacementStream {
public:
    // `convert` writes a run of rendered rows into rows of the page's form.
    using Convert = std::function<void(const std::uint8_t* rows, std::size_t bytesPerRow, int count,
                                       std::uint8_t* destination, std::size_t destinationBytesPerRow)>;

    PlacementStream(Image image, RowRendering rendering, Convert convert)
        : image_(std::move(image)), rendering_(rendering), convert_(std::move(convert)) {}
    ~PlacementStream() { stop(); }

    // Opens rows [first, end) of the picture for its pass: they go into `destination` (row
    // `first` there, rows `bytesPerRow` apart) as they are computed.
    void open(int first, int end, std::uint8_t* destination, std::size_t bytesPerRow) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        destination_ = destination;
        bytesPerRow_ = bytesPerRow;
        first_ = first;
        end_ = end;
        changed_.notify_all();
    }

    // Waits for the rows opened last; false when the pass failed or was stopped.
    bool wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return delivered_ >= end_ || finished_; });
        return delivered_ >= end_ && !failed_;
    }

    // Ends the pass where it is and waits for its thread.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        bool failed = false;
        try {
            streamRows(image_, rendering_,
                       [this](const std::uint8_t* rows, int first, int count, std::size_t bytesPerRow) {
                           return take(rows, first, count, bytesPerRow);
                       });
        } catch (const ImageError&) {
            failed = true;
        }
        std::lock_guard lock(mutex_);
        failed_ = failed || delivered_ < image_.height();
        finished_ = true;
        changed_.notify_all();
    }

    // A run of rows from libvips, handed on as the bands open for them.
    bool take(const std::uint8_t* rows, int first, int count, std::size_t bytesPerRow) {
        std::unique_lock lock(mutex_);
        for (int row = first; row < first + count;) {
            changed_.wait(lock, [&] { return stopping_ || (row >= first_ && row < end_); });
            if (stopping_) return false;
            const int n = std::min(first + count, end_) - row;
            convert_(rows + bytesPerRow * static_cast<std::size_t>(row - first), bytesPerRow, n,
                     destination_ + bytesPerRow_ * static_cast<std::size_t>(row - first_), bytesPerRow_);
            row += n;
            delivered_ = row;
            changed_.notify_all();
        }
        return true;
    }

    Image image_;
    RowRendering rendering_;
    Convert convert_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint8_t* destination_ = nullptr;
    std::size_t bytesPerRow_ = 0;
    int first_ = 0, end_ = 0, delivered_ = 0;
    bool stopping_ = false, finished_ = false, failed_ = false;
};

}  // namespace

bool NegativeExporter::renderPageBands(int W, int H, int colourBands, int bits,
                                       const std::vector<MakePlacement>& placements, int workers, int bandRows,
                                       const BandSink& sink, const Progress& progress,
                                       const BandOverlay& overlay) const {
    if (W < 1 || H < 1 || (bits != 8 && bits != 16) || (colourBands != 1 && colourBands != 3) || !sink) return false;
    const bool grey = colourBands == 1;
    const bool sixteen = bits == 16;
    const int band = std::max(1, std::min(H, bandRowsForTesting.value_or(bandRows)));
    SheetBitmap rows;
    rows.width = W;
    rows.bitsPerComponent = bits;
    rows.space = grey ? SheetBitmap::Space::grayGamma22 : SheetBitmap::Space::sRGB;
    const std::size_t pixelBytes = static_cast<std::size_t>(grey ? 1 : 4) * (bits / 8);
    rows.bytesPerRow = static_cast<std::size_t>(W) * pixelBytes;

    std::optional<GreyConverter> converter;
    if (grey && !(converter = GreyConverter::make(bits))) return false;
    // The part of a placement on the page, the page rows it covers and its pass.
    struct Visible {
        std::optional<PagePlacement> placement;
        std::unique_ptr<PlacementStream> stream;
        int x = 0, y = 0, width = 0, height = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
        bool present = false;
    };
    std::vector<Visible> visible(placements.size());
    try {
        std::vector<std::uint8_t> pixel(pixelBytes);
        if (grey)
            converter->drawGreyRows(whitePage(1, 1, 1), 0, 1, pixel.data(), pixelBytes);
        else
            renderRowsRGBA(whitePage(1, 1, 3), 0, 1, sixteen, pixel.data(), pixelBytes);
        const bool uniform = std::all_of(pixel.begin(), pixel.end(), [&](std::uint8_t b) { return b == pixel[0]; });
        if (!allocate(rows.data, rows.bytesPerRow * static_cast<std::size_t>(band))) return false;

        // Where each placement lies; each is made again, and its pixels computed, only when
        // the bands reach it, so only the placements of the rows at hand are ever open.
        for (std::size_t i = 0; i < placements.size(); ++i) {
            if (RenderCancellation::currentIsCancelled()) return false;
            Visible& v = visible[i];
            const std::optional<PagePlacement> placement = placements[i]();
            if (!placement) continue;
            v.x = placement->x;
            v.y = placement->y;
            v.width = placement->image.width();
            v.height = placement->image.height();
            v.left = std::max(0, v.x);
            v.top = std::max(0, v.y);
            v.right = std::min(W, v.x + v.width);
            v.bottom = std::min(H, v.y + v.height);
            v.present = v.right > v.left && v.bottom > v.top;
        }
        releaseCachedOperations();
        // Placements that share rows are computed at once: together they take the workers
        // one placement would.
        int together = 1;
        for (const Visible& v : visible)
            if (v.present)
                together = std::max(
                    together, static_cast<int>(std::count_if(visible.begin(), visible.end(), [&](const Visible& o) {
                        return o.present && o.top <= v.top && v.top < o.bottom;
                    })));
        // The placement made again, as it was the first time, and its pass set up.
        auto start = [&](std::size_t i) {
            Visible& v = visible[i];
            v.placement = placements[i]();
            if (!v.placement || v.placement->x != v.x || v.placement->y != v.y ||
                v.placement->image.width() != v.width || v.placement->image.height() != v.height)
                return false;
            // A source read in one pass is decoded by one thread at a time, under the lock of
            // libvips' line cache; more workers than two then add a set of buffers each (about
            // 10 MB for a 4,000-pixel-wide source resampled for a Letter page) and no speed.
            const int passWorkers = v.placement->image.readsInOnePass() ? kOnePassWorkers : workers / together;
            const Image part = withWorkerLimit(
                cropImage(v.placement->image, v.left - v.x, v.top - v.y, v.right - v.left, v.bottom - v.top),
                std::max(kOnePassWorkers, passWorkers));
            const int width = v.right - v.left;
            RowRendering rendering = sixteen ? RowRendering::rgba16 : RowRendering::rgba8;
            PlacementStream::Convert convert = [width, pixelBytes](const std::uint8_t* from, std::size_t fromBytes,
                                                                   int count, std::uint8_t* to, std::size_t toBytes) {
                for (int r = 0; r < count; ++r)
                    std::memcpy(to + toBytes * static_cast<std::size_t>(r),
                                from + fromBytes * static_cast<std::size_t>(r), width * pixelBytes);
            };
            if (grey) {
                const bool fromFloat = part.depth() == PixelDepth::float32;
                rendering = fromFloat ? RowRendering::greyFloat : sixteen ? RowRendering::grey16 : RowRendering::grey8;
                convert = [&converter, fromFloat, width](const std::uint8_t* from, std::size_t fromBytes, int count,
                                                         std::uint8_t* to, std::size_t toBytes) {
                    converter->convertRenderedRows(from, fromBytes, fromFloat, count, width, to, toBytes);
                };
            }
            v.stream = std::make_unique<PlacementStream>(part, rendering, std::move(convert));
            return true;
        };

        for (int first = 0; first < H; first += band) {
            if (RenderCancellation::currentIsCancelled()) return false;
            const int count = std::min(band, H - first);
            rows.height = count;
            if (bandObserverForTesting) bandObserverForTesting(first, count);
            // The page's white, converted as its pixels are.
            const std::size_t bytes = rows.bytesPerRow * static_cast<std::size_t>(count);
            if (uniform)
                std::fill_n(rows.data.begin(), bytes, pixel[0]);
            else
                for (std::size_t i = 0; i < bytes; i += pixelBytes)
                    std::copy(pixel.begin(), pixel.end(), rows.data.begin() + static_cast<std::ptrdiff_t>(i));
            // Placements side by side are computed at once; one that overlaps an earlier one
            // waits for it, so a later one covers an earlier one.
            std::vector<Visible*> opened;
            bool filled = true;
            // A pass whose last rows are in this band is finished and let go before the next
            // placement down the page starts: each pass holds buffers per worker and a line
            // cache of its source, so a band where one row of pictures ends and the next begins
            // would otherwise hold both rows' passes at once.
            auto finishEnded = [&] {
                for (auto o = opened.begin(); o != opened.end();) {
                    Visible& ended = **o;
                    if (ended.bottom > first + count) {
                        ++o;
                        continue;
                    }
                    filled = ended.stream->wait() && filled;
                    ended.stream.reset();
                    ended.placement.reset();
                    ended.present = false;
                    releaseCachedOperations();
                    o = opened.erase(o);
                }
            };
            for (std::size_t i = 0; i < visible.size(); ++i) {
                Visible& v = visible[i];
                if (!v.present) continue;
                const int from = std::max(first, v.top), to = std::min(first + count, v.bottom);
                if (to <= from) continue;
                if (!v.stream) finishEnded();
                if (!v.stream && !start(i)) {
                    for (Visible* o : opened) o->stream->wait();
                    return false;
                }
                const bool overlaps = std::any_of(opened.begin(), opened.end(), [&](const Visible* o) {
                    return o->left < v.right && v.left < o->right && std::max(first, o->top) < to &&
                           from < std::min(first + count, o->bottom);
                });
                if (overlaps) {
                    for (Visible* o : opened) filled = o->stream->wait() && filled;
                    opened.clear();
                }
                v.stream->open(from - v.top, to - v.top,
                               rows.row(from - first) + static_cast<std::size_t>(v.left) * pixelBytes,
                               rows.bytesPerRow);
                opened.push_back(&v);
            }
            for (Visible* o : opened) filled = o->stream->wait() && filled;
            if (!filled) return false;
            for (Visible& v : visible)
                if (v.stream && v.bottom <= first + count) {
                    // libvips' operation cache would keep what the source decoded into.
                    v.stream.reset();
                    v.placement.reset();
                    v.present = false;
                    releaseCachedOperations();
                }
            if (overlay) overlay(rows, first);
            if (!sink(rows, first)) return false;
            if (progress) progress(first + count == H ? 1.0 : static_cast<double>(first + count) / H);
        }
    } catch (const ImageError&) {
        return false;
    }
    return true;
}

bool NegativeExporter::write(const Image& image, const std::filesystem::path& path, NegativeFileFormat format) const {
    const int bits = format == NegativeFileFormat::tiff16 ? 16 : 8;
    const int W = image.width(), H = image.height();
    if (W < 1 || H < 1) return false;
    try {
        if (format == NegativeFileFormat::png8) {
            auto bitmap = renderGray(image, bits);
            if (!bitmap) return false;
            writeFileAtomically(path,
                                encodeGrayPNG(bitmap->data.data(), bitmap->width, bitmap->height, bitmap->bytesPerRow));
            return true;
        }
        // Each band goes to the file as soon as it is converted: neither the page nor the
        // encoded file is ever held whole.
        AtomicFileWriter file(path);
        GrayTIFFWriter tiff(file.fd(), W, H, bits);
        const std::size_t bytesPerRow = static_cast<std::size_t>(W) * (bits / 8);
        std::vector<std::uint8_t> band;
        GrayBandTarget target;
        target.rows = [&](int, int rows) -> std::pair<std::uint8_t*, std::size_t> {
            // Every byte is written before it is read: the buffer is made once for the largest
            // run, not cleared for each (a one-pass picture comes in many short runs).
            const std::size_t size = bytesPerRow * static_cast<std::size_t>(rows);
            if (band.size() < size && !allocate(band, size)) return {nullptr, 0};
            return {band.data(), bytesPerRow};
        };
        target.done = [&](const std::uint8_t* rows, int count, std::size_t stride) {
            tiff.writeRows(rows, count, stride);
        };
        target.doneTakesComputedRows = true;
        if (!renderGrayBands(image, bits, {}, target)) return false;
        tiff.finish();
        file.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace palomir
