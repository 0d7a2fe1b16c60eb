/*
 * Turns a recorded page into CUPS raster bytes, or decides that it goes as PDF. The writer checks
 * the header, maps each draw onto device pixels, opens the raster stream and then sends the header
 * and the rows from top to bottom for each copy. Draws that ask for high interpolation and do not
 * fall one to one on the device grid are resampled by libvips on a worker thread, which hands over
 * strips; the others take the nearest source pixel. Strips are dropped once passed, so rows must
 * be asked for in rising order.
 */
#include "platform/printing/cups_raster_page_writer.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/hand_over.h"
#include "platform/foundation/system_log.h"
#include "platform/graphics/image.h"

namespace palomir {

namespace {

// A page without draws counts as grey, so it goes as raster only under a grey header.
bool isGreyPage(const RecordedPage& page) {
    return std::all_of(page.draws.begin(), page.draws.end(),
                       [](const RecordedDraw& d) { return d.image.channels == 1; });
}

// The tolerance grows with the values, to absorb rounding in the conversion from points: around
// 5,000 it is about 0.01, and for small values it stays at 1e-6.
bool near(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(a) + std::abs(b)); }

// How the samples of a draw become device values.
struct DeviceFormat {
    int bits = 8;
    int colours = 1;
    bool inverted = false;
    unsigned max() const { return bits == 16 ? 65535u : 255u; }
};

// One sample (source depth) into device depth.
inline unsigned toDevice(unsigned v, int sourceBits, const DeviceFormat& f) {
    // 255 × 257 is 65535, so both ends of the range map exactly.
    if (sourceBits == 8 && f.bits == 16) v *= 257u;
    // Adding 128 rounds to the nearest: 1000 gives 1128 / 257 = 4, and 65535 gives 255, so the
    // result still fits a byte.
    if (sourceBits == 16 && f.bits == 8) v = (v + 128u) / 257u;
    return f.inverted ? f.max() - v : v;
}

// Writes one source pixel (channels, premultiplied alpha last) at device pixel `out`.
inline void putPixel(const std::uint8_t* src, int channels, int sourceBits, const DeviceFormat& f, std::uint8_t* out) {
    // Two channels would be read as three colours here; the writer refuses such images beforehand.
    const int colours = channels == 1 ? 1 : 3;
    const unsigned sourceMax = sourceBits == 16 ? 65535u : 255u;
    auto sample = [&](int c) -> unsigned {
        return sourceBits == 16 ? reinterpret_cast<const std::uint16_t*>(src)[c] : src[c];
    };
    // Adding what the alpha leaves uncovered lays the premultiplied colour over white: in 8 bits a
    // sample of 100 under an alpha of 200 becomes 100 + 55 = 155. Images without alpha add
    // nothing.
    const unsigned white = channels == 4 ? sourceMax - sample(3) : 0u;
    for (int c = 0; c < colours; ++c) {
        // The clip catches a colour larger than its alpha, which would otherwise pass the maximum
        // and wrap round when inverted.
        const unsigned v = toDevice(std::min(sourceMax, sample(c) + white), sourceBits, f);
        if (f.bits == 16)
            reinterpret_cast<std::uint16_t*>(out)[c] = static_cast<std::uint16_t>(v);
        else
            out[c] = static_cast<std::uint8_t>(v);
    }
}

// The rows of a resampled image, computed by libvips as one pipeline on a thread of its own
// while the writer encodes the rows above them. One strip waits here besides the two libvips
// works on, so the rows held stay a fraction of a band.
class ResampledRows {
public:
    struct Strip {
        int y = 0, height = 0;  // rows of the image
        std::vector<std::uint8_t> bytes;
    };

    ResampledRows(vips::VImage image, std::size_t rowBytes) : image_(std::move(image)), rowBytes_(rowBytes) {
        // Started in the body, when the mutex, the condition and the queue declared after the
        // thread already exist; in the initialiser list the worker could touch them too early.
        worker_ = std::thread([this] { run(); });
    }
    // Wakes a worker waiting for room and joins it, so the thread is gone before the members it
    // uses are destroyed.
    ~ResampledRows() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    ResampledRows(const ResampledRows&) = delete;
    ResampledRows& operator=(const ResampledRows&) = delete;

    // The strip holding row y; the strips above it are dropped. None when libvips failed.
    const Strip* stripHolding(int y) {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A strip of rows 0 to 127 goes once row 128 is asked for, and that makes the room
            // take() waits for. A dropped strip is not made again, so y must not go back. The
            // returned pointer holds until the next call, since strips are removed only here and
            // adding to a deque leaves its elements in place.
            while (!strips_.empty() && strips_.front().y + strips_.front().height <= y) {
                strips_.pop_front();
                changed_.notify_all();
            }
            if (!strips_.empty() && strips_.front().y <= y) return &strips_.front();
            // Tested after the queue, so the last strip is still served when the pipeline has
            // already ended.
            if (finished_) return nullptr;
            changed_.wait(lock);
        }
    }

private:
    static int take(VipsRegion* region, VipsRect* area, void* self) {
        return static_cast<ResampledRows*>(self)->take(region, area);
    }
    int take(VipsRegion* region, VipsRect* area) {
        // Each call may come on another libvips thread, ordered by libvips' own locks.
        handOverAcquire(this);
        {
            // Room first, so no more than kWaiting strips are ever held here.
            std::unique_lock lock(mutex_);
            // Waiting inside the callback is what holds libvips back while the writer is behind.
            // The destructor's flag ends the wait as well, and the −1 then makes libvips give up
            // the pipeline.
            changed_.wait(lock, [this] { return cancelled_ || strips_.size() < kWaiting; });
            if (cancelled_) return -1;
        }
        Strip strip;
        strip.y = area->top;
        strip.height = area->height;
        strip.bytes.resize(rowBytes_ * static_cast<std::size_t>(area->height));
        // The region's memory is libvips' own and is used again after the return, so the rows are
        // copied. They go one by one because a region's line may be longer than the row, and
        // without the lock so that the writer is not held up.
        for (int j = 0; j < area->height; ++j)
            std::memcpy(strip.bytes.data() + rowBytes_ * j, VIPS_REGION_ADDR(region, area->left, area->top + j),
                        rowBytes_);
        std::unique_lock lock(mutex_);
        strips_.push_back(std::move(strip));
        changed_.notify_all();
        handOverRelease(this);
        return 0;
    }
    void run() {
        handOverRelease(this);
        vips_sink_disc(image_.get_image(), &ResampledRows::take, this);
        handOverAcquire(this);
        std::lock_guard lock(mutex_);
        // Set after a failure too: a failed pipeline shows itself as a strip that never came, for
        // which stripHolding() gives nullptr.
        finished_ = true;
        changed_.notify_all();
    }

    static constexpr std::size_t kWaiting = 1;
    vips::VImage image_;
    std::size_t rowBytes_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Strip> strips_;
    bool finished_ = false;
    bool cancelled_ = false;
};

// A full band of 2,048 rows is put together in eight such parts.
constexpr int kAssemblyRows = 256;

// A draw mapped onto device pixels: device rectangle [x0, x1) × [y0, y1) (rows from the top)
// and source coordinates u (column), v (row of the view) as affine functions of (i, j).
struct DeviceDraw {
    RecordedDraw draw;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // u = ui·i + uj·j + uc, and v likewise. The constants include the half pixel, so whole i and j
    // stand for pixel centres. Unturned, u depends on i alone and v on j alone; turned, it is the
    // other way round.
    double ui = 0, uj = 0, uc = 0, vi = 0, vj = 0, vc = 0;
    int turn = 0;                           // 0, +90 or −90
    std::optional<vips::VImage> resampled;  // the part of the resampled image on the page
    int rx = 0, ry = 0;                     // its top-left in device pixels
    int rWidth = 0, rHeight = 0;
    std::unique_ptr<ResampledRows> rows;  // its rows, once per copy
};

}  // namespace

PrintFormat choosePrintFormat(const std::optional<PpdDocument>& ppd, const std::optional<cups_page_header2_t>& header,
                              const RecordedPage& page) {
    if (!ppd || !header || !ppd->takesCupsRaster()) return PrintFormat::pdf;
    const auto& h = *header;
    // The writer sets the colours of a pixel side by side, so planar and banded orders go as PDF.
    if (h.cupsColorOrder != CUPS_ORDER_CHUNKED) return PrintFormat::pdf;
    if (h.cupsBitsPerColor != 8 && h.cupsBitsPerColor != 16) return PrintFormat::pdf;
    const auto space = h.cupsColorSpace;
    const bool greySpace = space == CUPS_CSPACE_W || space == CUPS_CSPACE_K || space == CUPS_CSPACE_SW;
    const bool rgbSpace = space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB;
    // The kinds must agree: a grey page is not widened to RGB, nor a colour page reduced to grey.
    return (isGreyPage(page) ? greySpace : rgbSpace) ? PrintFormat::cupsRaster : PrintFormat::pdf;
}

void logPrintFormat(const std::string& queue, PrintFormat format, const cups_page_header2_t* header) {
    std::string line = "print: " + queue;
    // The sizes come from the header, so without one the line says PDF whatever the format.
    if (format == PrintFormat::cupsRaster && header)
        line += " as CUPS raster " + std::to_string(header->cupsWidth) + "x" + std::to_string(header->cupsHeight) +
                " px at " + std::to_string(header->HWResolution[0]) + "x" + std::to_string(header->HWResolution[1]) +
                " dpi, " + std::to_string(header->cupsBitsPerColor) + "-bit";
    else
        line += " as PDF";
    SystemLog::write(LogLevel::info, "export", line);
}

PrintWriteStatus CupsRasterPageWriter::write(const RecordedPage& page, const PrintTicket& ticket,
                                             const cups_page_header2_t& header, int landscapeTurn, int copies,
                                             const PrintByteSink& sink, const PrintBandProgress& progress) {
    const int width = static_cast<int>(header.cupsWidth);
    const int height = static_cast<int>(header.cupsHeight);
    const double xdpi = header.HWResolution[0];
    const double ydpi = header.HWResolution[1];
    // Checked before anything is mapped, since the sizes and resolutions serve as divisors and
    // loop bounds below.
    if (width <= 0 || height <= 0 || xdpi <= 0 || ydpi <= 0 || header.cupsColorOrder != CUPS_ORDER_CHUNKED)
        return PrintWriteStatus::failed;
    DeviceFormat format;
    format.bits = static_cast<int>(header.cupsBitsPerColor);
    if (format.bits != 8 && format.bits != 16) return PrintWriteStatus::failed;
    switch (header.cupsColorSpace) {
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW: format.colours = 1; break;
    case CUPS_CSPACE_K:
        format.colours = 1;
        // K counts ink, so full ink is black and 0 is white.
        format.inverted = true;
        break;
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB: format.colours = 3; break;
    default: return PrintWriteStatus::failed;
    }
    const std::size_t bytesPerLine = header.cupsBytesPerLine;
    const std::size_t pixelBytes = static_cast<std::size_t>(format.colours) * (format.bits / 8);
    // A line may be longer than its pixels, the rest staying padding, but not shorter, or pixels
    // would run into the next row. For 5,760 grey pixels of 16 bits it takes at least 11,520
    // bytes.
    if (bytesPerLine < pixelBytes * width) return PrintWriteStatus::failed;

    // The paper turns onto the driver's portrait page when only its swapped sides match.
    const double pw = header.PageSize[0];
    const double ph = header.PageSize[1];
    const auto paper = ticket.paperSize;
    const bool matches = std::abs(paper.width - pw) <= 1 && std::abs(paper.height - ph) <= 1;
    const bool swapped = std::abs(paper.width - ph) <= 1 && std::abs(paper.height - pw) <= 1;
    // A 792 × 612 paper on a 612 × 792 page matches only swapped, so it turns, in the direction of
    // the sign given. When neither way matches, the page is placed unturned.
    const int turn = !matches && swapped ? (landscapeTurn >= 0 ? 90 : -90) : 0;

    // Left and top are chosen by the same test, so both come from one box: the fractional one when
    // its left or right edge is set, otherwise the whole-point one.
    const double left = header.cupsImagingBBox[0] != 0 || header.cupsImagingBBox[2] != 0 ? header.cupsImagingBBox[0]
                                                                                         : header.ImagingBoundingBox[0];
    const double top = header.cupsImagingBBox[0] != 0 || header.cupsImagingBBox[2] != 0 ? header.cupsImagingBBox[3]
                                                                                        : header.ImagingBoundingBox[3];

    const PagePlacement placement = PagePlacement::make(page.bounds, ticket);
    std::vector<DeviceDraw> draws;
    for (const RecordedDraw& d : joinedDraws(page)) {
        if (d.image.bitsPerComponent != 8 && d.image.bitsPerComponent != 16) return PrintWriteStatus::failed;
        if ((d.image.channels == 1) != (format.colours == 1) || d.image.channels == 2) return PrintWriteStatus::failed;
        PrintTicket::Rect r = placement.onPaper(d.destination);
        // Skipping empty draws also keeps the divisions by dw and dh below from dividing by zero.
        if (r.width <= 0 || r.height <= 0) continue;
        // Paper points onto the portrait page.
        if (turn == 90)
            r = {paper.height - (r.y + r.height), r.x, r.height, r.width};
        else if (turn == -90)
            r = {r.y, paper.width - (r.x + r.width), r.height, r.width};
        DeviceDraw dd;
        dd.draw = d;
        dd.turn = turn;
        // Points from the imageable box to device pixels: with the left edge at 18 and 720 dpi, x
        // = 36 gives 18 × 720 / 72 = 180. Paper y runs upwards and rows run downwards, so y0 comes
        // from the draw's upper edge.
        dd.x0 = (r.x - left) * xdpi / 72;
        dd.x1 = (r.x + r.width - left) * xdpi / 72;
        dd.y0 = (top - (r.y + r.height)) * ydpi / 72;
        dd.y1 = (top - r.y) * ydpi / 72;
        const double w = d.image.width;
        const double h = d.image.rowCount;
        const double dw = dd.x1 - dd.x0;
        const double dh = dd.y1 - dd.y0;
        if (turn == 0) {
            // This is u = (i + 0.5 − x0) · w / dw. For 300 columns over 600 pixels from x0 = 0,
            // pixel 3 gives 3.5 / 2 = 1.75, hence source column 1.
            dd.ui = w / dw, dd.uc = (0.5 - dd.x0) * w / dw;
            dd.vj = h / dh, dd.vc = (0.5 - dd.y0) * h / dh;
        } else if (turn == 90) {  // the image's top along the left, its left edge at the bottom
            // The column now follows the device row, backwards: u = (y1 − j − 0.5) · w / dh, which
            // is smallest in the lowest row.
            dd.uj = -w / dh, dd.uc = (dd.y1 - 0.5) * w / dh;
            dd.vi = h / dw, dd.vc = (0.5 - dd.x0) * h / dw;
        } else {  // its top along the right, its left edge at the top
            dd.uj = w / dh, dd.uc = (0.5 - dd.y0) * w / dh;
            dd.vi = -h / dw, dd.vc = (dd.x1 - 0.5) * h / dw;
        }
        // Such a draw would only be resampled onto itself, so the nearest-pixel path copies its
        // samples exactly, without libvips.
        const bool oneToOne =
            turn == 0 && near(dw, w) && near(dh, h) && near(dd.x0, std::round(dd.x0)) && near(dd.y0, std::round(dd.y0));
        if (d.interpolation == ImageInterpolation::high && !oneToOne) {
            try {
                ensureImagingStarted();
                const PrintImage& im = d.image;
                // This points into the draw's pixels, so they must live until the last copy has
                // been resampled.
                vips::VImage source = vips::VImage::new_from_memory(
                    const_cast<std::uint8_t*>(im.row(0)), im.bytesPerRow * static_cast<std::size_t>(im.rowCount),
                    im.width, im.rowCount, im.channels,
                    im.bitsPerComponent == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
                // new_from_memory takes no row stride, so rows with padding would be read askew.
                if (im.bytesPerRow != im.bytesPerPixel() * static_cast<std::size_t>(im.width))
                    return PrintWriteStatus::failed;
                // A turn of +90 lays the image's top along the left, one quarter turn
                // counter-clockwise, which is three clockwise.
                Image turned = rotateQuarterTurnsClockwise(Image(source), turn == 90 ? 3 : turn == -90 ? 1 : 0);
                // A draw thinner than half a device pixel rounds to 0, which is no size to
                // resample to.
                const int rw = std::max(1, static_cast<int>(std::lround(dw)));
                const int rh = std::max(1, static_cast<int>(std::lround(dh)));
                const vips::VImage resized = resizeExact(turned, rw, rh, ResizeKernel::lanczos3).vips();
                // Only what lands on the page is computed.
                const int left = static_cast<int>(std::lround(dd.x0));
                const int topRow = static_cast<int>(std::lround(dd.y0));
                // For 600 columns starting at −560, ax is 0 and bx is 40, so columns 560 to 599
                // are extracted. A draw wholly off the page is left out.
                const int ax = std::max(0, left), bx = std::min(width, left + rw);
                const int ay = std::max(0, topRow), by = std::min(height, topRow + rh);
                if (ax >= bx || ay >= by) continue;
                dd.rx = ax;
                dd.ry = ay;
                dd.rWidth = bx - ax;
                dd.rHeight = by - ay;
                dd.resampled = resized.extract_area(ax - left, ay - topRow, dd.rWidth, dd.rHeight);
            } catch (const std::exception&) {
                return PrintWriteStatus::failed;
            }
        }
        draws.push_back(std::move(dd));
    }

    struct Io {
        const PrintByteSink* sink;
    } io{&sink};
    cups_raster_t* raster = cupsRasterOpenIO(
        [](void* ctx, unsigned char* buffer, size_t length) -> ssize_t {
            return (*static_cast<Io*>(ctx)->sink)(buffer, length) ? static_cast<ssize_t>(length) : -1;
        },
        &io, CUPS_RASTER_WRITE_COMPRESSED);
    if (!raster) return PrintWriteStatus::failed;
    // Closes the raster on every return below. Declared after io, it is destroyed first, so the
    // callback can still use io while the raster closes.
    struct Closer {
        cups_raster_t* r;
        ~Closer() { cupsRasterClose(r); }
    } closer{raster};

    // Both bytes of a 16-bit white are equal, so one byte value fills either depth.
    const std::uint8_t whiteByte = format.inverted ? 0x00 : 0xff;
    std::vector<std::uint8_t> rowsBuffer;
    // Device rows [top, top + count) into rowsBuffer; false when libvips failed.
    auto assemble = [&](int top, int count) {
        rowsBuffer.assign(bytesPerLine * count, whiteByte);
        // Draws go in order and a later one replaces what lies under it; alpha is blended with
        // white, not with the earlier draws.
        for (DeviceDraw& dd : draws) {
            const PrintImage& im = dd.draw.image;
            const int bpp = static_cast<int>(im.bytesPerPixel());
            if (dd.resampled) {
                const int ay = std::max(top, dd.ry), by = std::min(top + count, dd.ry + dd.rHeight);
                const std::size_t rowBytes = static_cast<std::size_t>(dd.rWidth) * bpp;
                // Grey samples of the device's depth are the device's bytes.
                const bool copied = im.channels == 1 && im.bitsPerComponent == format.bits && !format.inverted;
                // Strip rows count from the top of the resampled part, so a strip of rows 128 to
                // 255 with ry = 100 serves device rows 228 to 355. One part may need several
                // strips, and one strip may serve several parts.
                for (int j = ay; j < by;) {
                    const ResampledRows::Strip* strip = dd.rows->stripHolding(j - dd.ry);
                    if (!strip) return false;
                    const int end = std::min(by, dd.ry + strip->y + strip->height);
                    for (; j < end; ++j) {
                        std::uint8_t* out = rowsBuffer.data() + bytesPerLine * (j - top) + pixelBytes * dd.rx;
                        const std::uint8_t* src = strip->bytes.data() + rowBytes * (j - dd.ry - strip->y);
                        if (copied) {
                            std::memcpy(out, src, rowBytes);
                            continue;
                        }
                        for (int i = 0; i < dd.rWidth; ++i, out += pixelBytes, src += bpp)
                            putPixel(src, im.channels, im.bitsPerComponent, format, out);
                    }
                }
                continue;
            }
            // Nearest: the source pixel containing each device pixel's centre.
            const int ax = std::max(0, static_cast<int>(std::floor(dd.x0)));
            const int bx = std::min(width, static_cast<int>(std::ceil(dd.x1)));
            const int ay = std::max(top, static_cast<int>(std::floor(dd.y0)));
            const int by = std::min(top + count, static_cast<int>(std::ceil(dd.y1)));
            for (int j = ay; j < by; ++j) {
                std::uint8_t* out = rowsBuffer.data() + bytesPerLine * (j - top) + pixelBytes * ax;
                for (int i = ax; i < bx; ++i, out += pixelBytes) {
                    const double u = dd.ui * i + dd.uj * j + dd.uc;
                    const double v = dd.vi * i + dd.vj * j + dd.vc;
                    // Tested before the casts, which truncate towards zero and would turn −0.4
                    // into column 0.
                    if (!(u >= 0 && v >= 0)) continue;
                    const int x = static_cast<int>(u);
                    const int y = static_cast<int>(v);
                    if (x >= im.width || y >= im.rowCount) continue;
                    putPixel(im.row(y) + static_cast<std::size_t>(x) * bpp, im.channels, im.bitsPerComponent, format,
                             out);
                }
            }
        }
        return true;
    };

    copies = std::max(1, copies);
    const double totalRows = static_cast<double>(height) * copies;
    // libcups takes the header through a non-const pointer, so it gets a copy of the caller's.
    cups_page_header2_t pageHeader = header;
    for (int copy = 0; copy < copies; ++copy) {
        if (!cupsRasterWriteHeader2(raster, &pageHeader)) return PrintWriteStatus::failed;
        // A pipeline runs through its rows once, so each copy starts its own.
        for (DeviceDraw& dd : draws)
            if (dd.resampled) {
                // Ends the previous worker first; the assignment alone would start the new one
                // before the old was joined.
                dd.rows.reset();
                dd.rows = std::make_unique<ResampledRows>(
                    *dd.resampled, static_cast<std::size_t>(dd.rWidth) * dd.draw.image.bytesPerPixel());
            }
        for (int j0 = 0; j0 < height; j0 += bandRows) {
            const int rows = std::min(bandRows, height - j0);
            // A band is put together and sent a few rows at a time, so only those are held.
            for (int top = j0; top < j0 + rows; top += kAssemblyRows) {
                // A page of 7,560 rows ends in a band of 1,416, made of five parts of 256 and one
                // of 136.
                const int count = std::min(kAssemblyRows, j0 + rows - top);
                if (!assemble(top, count)) return PrintWriteStatus::failed;
                for (int j = 0; j < count; ++j)
                    if (cupsRasterWritePixels(raster, rowsBuffer.data() + bytesPerLine * j,
                                              static_cast<unsigned>(bytesPerLine)) == 0)
                        return PrintWriteStatus::failed;
            }
            // The fraction runs over all copies: with two of 7,560 rows, the first band of the
            // second gives 9,608 / 15,120, about 0.64. A stop returns from here, and the
            // destructors end the workers and close the raster.
            if (progress && !progress((static_cast<double>(copy) * height + j0 + rows) / totalRows))
                return PrintWriteStatus::stopped;
        }
    }
    return PrintWriteStatus::written;
}

}  // namespace palomir
