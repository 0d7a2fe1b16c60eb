/*
 * Looks for signs of a failed render: rows that are entirely black, and rows inside an image area
 * that hardly vary. Sampled rows are averaged in linear light into a few 8-bit values, and the
 * verdicts are made on those. The same test serves a finished bitmap, a sheet that arrives in
 * bands, and the first page of a PDF, which is first rendered and converted to an 8-bit grey
 * bitmap. The rest writes export log lines and tracks the process's resident memory with a peak
 * shared by all threads.
 */
#include "sheet/sheet_render_probe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "platform/foundation/numbers.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

namespace {

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double grayGammaToLinear(double v) { return std::pow(v, 2.2); }

// Linear light of every level of the bitmap's samples, the value decoded from level ÷ max:
// the checks look levels up instead of calling pow() on every pixel. Never destroyed: a render
// on a pool thread (the launch's thumbnail backfill) may still read them as the process exits.
const std::vector<double>& linearLevels(const SheetBitmap& image) {
    auto make = [](double (*decode)(double), int levels) {
        auto* table = new std::vector<double>(static_cast<std::size_t>(levels));
        // Dividing by levels - 1 makes the top level exactly 1.0: 255 of 255, or 65535 of 65535.
        for (int v = 0; v < levels; ++v) (*table)[v] = decode(v / static_cast<double>(levels - 1));
        return table;
    };
    const bool sixteen = image.bitsPerComponent == 16;
    if (image.space == SheetBitmap::Space::grayGamma22) {
        if (sixteen) {
            // Each table is built on the first call that needs it, and C++ guarantees that threads
            // arriving together wait for one initialisation. A 16-bit table takes 512 KiB, so it
            // is made only if such a bitmap turns up.
            static const std::vector<double>* const table = make(grayGammaToLinear, 65536);
            return *table;
        }
        static const std::vector<double>* const table = make(grayGammaToLinear, 256);
        return *table;
    }
    if (sixteen) {
        static const std::vector<double>* const table = make(srgbToLinear, 65536);
        return *table;
    }
    static const std::vector<double>* const table = make(srgbToLinear, 256);
    return *table;
}

// Linear-light luminance of one pixel, 0...1.
double linearLuminance(const SheetBitmap& image, const std::vector<double>& linear, int x, int y) {
    // Counts samples, not bytes: the row pointer is cast to the sample type before indexing, so
    // the same index serves both depths.
    const std::size_t i = static_cast<std::size_t>(x) * image.channels();
    auto level = [&](std::size_t c) -> std::size_t {
        if (image.bitsPerComponent == 16) return reinterpret_cast<const std::uint16_t*>(image.row(y))[i + c];
        return image.row(y)[i + c];
    };
    if (image.space == SheetBitmap::Space::grayGamma22) return linear[level(0)];
    // The Rec. 709 weights add up to 1, so a pixel with three equal levels gets just that level's
    // linear value.
    return 0.2126 * linear[level(0)] + 0.7152 * linear[level(1)] + 0.0722 * linear[level(2)];
}

// The row's pixels [left, left + width) averaged into n equal runs, as 8-bit linear grey.
std::vector<int> reducedRow(const SheetBitmap& image, int y, int left, int width) {
    // At most 64 runs, and fewer for narrow rows, so that each run holds at least one pixel.
    const int n = std::min(width, 64);
    const std::vector<double>& linear = linearLevels(image);
    std::vector<int> bytes(n);
    for (int i = 0; i < n; ++i) {
        // Integer bounds tile the row without gaps, and the last run ends exactly at its width.
        // With 100 pixels in 64 runs, run 0 is [0, 1) and run 1 is [1, 3), so lengths differ by at
        // most one. The product is taken in 64 bits so it cannot overflow.
        const int from = left + static_cast<int>(static_cast<long long>(i) * width / n);
        const int to = left + static_cast<int>(static_cast<long long>(i + 1) * width / n);
        double sum = 0;
        for (int x = from; x < to; ++x) sum += linearLuminance(image, linear, x, y);
        const double mean = to > from ? sum / (to - from) : 0.0;
        // Rounding decides what counts as black: a mean below about 0.00196 becomes 0. In 8-bit
        // grey of gamma 2.2, an even run of level 14 gives 0.43 and becomes 0, while level 15
        // gives just over 0.5 and becomes 1.
        bytes[i] = static_cast<int>(std::lround(std::clamp(mean, 0.0, 1.0) * 255.0));
    }
    return bytes;
}

// The highest footprint logged so far in MiB, or -1 before the first reading. It is atomic because
// renders on several threads may log at once.
std::atomic<int> memoryPeak{-1};

}  // namespace

// Samples rows at an even step from row 0 and records how many are black, and the first and last
// of them. The step is rounded down, so more rows than asked may be read: 7920 rows with 400
// samples give a step of 19 and 417 rows.
SheetRenderProbe::SheetRenderProbe(const SheetBitmap& image, int sampleRows) {
    height = image.height;
    const int W = image.width, H = image.height;
    // With an empty size or a buffer too short for its rows, nothing is read and only the height
    // is set.
    if (W <= 0 || H <= 0 || image.data.size() < image.bytesPerRow * static_cast<std::size_t>(H)) return;
    const int samples = std::max(sampleRows, 1);
    const int step = std::max(H / samples, 1);
    int examined = 0, black = 0;
    for (int r = 0; r < H; r += step) {
        auto bytes = reducedRow(image, r, 0, W);
        ++examined;
        if (std::all_of(bytes.begin(), bytes.end(), [](int b) { return b == 0; })) {
            ++black;
            lastBlackRow = r;
            if (!firstBlackRow) firstBlackRow = r;
        }
    }
    blackRowFraction = examined ? static_cast<double>(black) / examined : 0.0;
}

// Prepares the same sampling for a sheet that arrives in pieces: both steps come from the full
// height and the full image area, so the rows chosen do not depend on how the sheet is cut. At
// least one sample is assumed, which avoids a division by zero.
SheetRenderProbe::BandSampler::BandSampler(int width, int height, int sampleRows, std::optional<RectD> imageArea)
    : width_(width), height_(height), step_(std::max(height / std::max(sampleRows, 1), 1)) {
    if (!imageArea || width < 1 || height < 1) return;
    // As flatRowFraction picks its rows.
    const RectD& rect = *imageArea;
    const double left = std::max(0.0, rect.minX()), top = std::max(0.0, rect.minY());
    const double right = std::min<double>(width, rect.maxX());
    const double bottom = std::min<double>(height, rect.maxY());
    // Set before the size checks on purpose: an area that is given but too small reports a flat
    // fraction of 0, while no area at all reports no value.
    area_ = true;
    // Written as negated comparisons so that a NaN in the rectangle also ends here.
    if (!(right - left >= 2) || !(bottom - top >= 2)) return;
    const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::ceil(right));
    const int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::ceil(bottom));
    const int w = std::min(x1, width) - x0;
    if (w < 2 || y1 <= y0) return;
    x0_ = x0;
    areaWidth_ = w;
    y0_ = y0;
    y1_ = std::min(y1, height);
    // Uses the height before clamping, as flatRowFraction does, so both pick the same rows.
    areaStep_ = std::max((y1 - y0) / std::max(sampleRows, 1), 1);
}

// Takes the band whose top row is sheet row firstRow. Bands should come from top to bottom without
// overlap: a repeated row would be counted twice, and the first and last black rows are simply the
// first and last ones met. A band of another width is ignored.
void SheetRenderProbe::BandSampler::add(const SheetBitmap& band, int firstRow) {
    if (width_ < 1 || band.width != width_) return;
    const int end = std::min(height_, firstRow + band.height);
    // Starts at the first multiple of the step in this band. With a step of 19 and firstRow 2048,
    // the remainder is 15, so 4 is added and sampling begins at 2052 = 19 x 108. The outer
    // remainder turns a full step into 0 when firstRow is already a multiple.
    for (int r = firstRow + (step_ - firstRow % step_) % step_; r < end; r += step_) {
        const auto bytes = reducedRow(band, r - firstRow, 0, width_);
        ++examined_;
        if (std::all_of(bytes.begin(), bytes.end(), [](int b) { return b == 0; })) {
            ++black_;
            lastBlack_ = r;
            if (!firstBlack_) firstBlack_ = r;
        }
    }
    // A width below 2 means that the constructor found no usable image area.
    if (areaWidth_ < 2) return;
    const int from = std::max(firstRow, y0_), to = std::min(end, y1_);
    // The same alignment, but counted from the area's top row instead of row 0. As from is never
    // less than y0_, the remainder cannot be negative.
    for (int y = from + (areaStep_ - (from - y0_) % areaStep_) % areaStep_; y < to; y += areaStep_) {
        const auto bytes = reducedRow(band, y - firstRow, x0_, areaWidth_);
        const auto [lo, hi] = std::minmax_element(bytes.begin(), bytes.end());
        ++areaExamined_;
        // A spread of one level out of 255 still counts as flat, so rounding alone does not make a
        // row look like picture content.
        if (*hi - *lo <= 1) ++flat_;
    }
}

// Reports on the rows added so far and changes nothing, so it can be called between bands. Before
// the first sampled row the fraction is 0.
SheetRenderProbe SheetRenderProbe::BandSampler::probe() const {
    SheetRenderProbe result;
    result.height = height_;
    result.blackRowFraction = examined_ ? static_cast<double>(black_) / examined_ : 0.0;
    result.firstBlackRow = firstBlack_;
    result.lastBlackRow = lastBlack_;
    return result;
}

std::optional<double> SheetRenderProbe::BandSampler::flatRowFraction() const {
    if (!area_) return std::nullopt;
    return areaExamined_ ? static_cast<double>(flat_) / areaExamined_ : 0.0;
}

// Renders the first page at the given pixel width and probes every row of it. Data that cannot be
// loaded, a locked document, a page without size, or a failed render or colour conversion gives no
// value, which callers must tell apart from a probe that found no black.
std::optional<SheetRenderProbe> SheetRenderProbe::fromPDF(std::string_view pdfData, int width) {
    if (pdfData.empty() || width < 1) return std::nullopt;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
        pdfData.data(), static_cast<int>(std::min<std::size_t>(pdfData.size(), INT32_MAX))));
    if (!doc || doc->is_locked() || doc->pages() < 1) return std::nullopt;
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page) return std::nullopt;
    const poppler::rectf box = page->page_rect(poppler::media_box);
    if (!(box.width() > 0) || !(box.height() > 0)) return std::nullopt;
    // The height follows the page's proportions: 612 x 792 points at 306 pixels wide give 396
    // rows.
    const int pixelHeight = std::max(1, static_cast<int>(std::lround(width * box.height() / box.width())));
    poppler::page_renderer renderer;
    // Opaque white paper keeps parts of the page that nothing paints on from being taken for
    // black.
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    // The page's points are scaled to fill the bitmap: 306 x 72 / 612 is 36 dpi. The vertical
    // resolution is worked out separately because the height was rounded to whole pixels.
    const double xres = width * 72.0 / box.width();
    const double yres = pixelHeight * 72.0 / box.height();
    poppler::image rendered = renderer.render_page(page.get(), xres, yres, 0, 0, width, pixelHeight);
    if (!rendered.is_valid() || rendered.width() < 1 || rendered.height() < 1) return std::nullopt;
    Bitmap rgb;
    rgb.width = rendered.width();
    rgb.height = rendered.height();
    rgb.format = BitmapFormat::RGB8;
    rgb.bytesPerRow = static_cast<std::size_t>(rgb.width) * 3;
    rgb.data.resize(rgb.bytesPerRow * rgb.height);
    for (int y = 0; y < rgb.height; ++y) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(rendered.const_data()) +
                          static_cast<std::size_t>(rendered.bytes_per_row()) * y;
        for (int x = 0; x < rgb.width; ++x) {
            // ARGB32 is stored as B, G, R, A bytes on little-endian machines, on white.
            rgb.data[rgb.bytesPerRow * y + 3 * x + 0] = src[4 * x + 2];
            rgb.data[rgb.bytesPerRow * y + 3 * x + 1] = src[4 * x + 1];
            rgb.data[rgb.bytesPerRow * y + 3 * x + 2] = src[4 * x + 0];
        }
    }
    Bitmap grey;
    try {
        grey = color_profiles::srgbToGrayGamma22(rgb);
    } catch (const ImageError&) {
        return std::nullopt;
    }
    SheetBitmap page8;
    page8.width = grey.width;
    page8.height = grey.height;
    page8.bitsPerComponent = 8;
    page8.bytesPerRow = grey.bytesPerRow;
    page8.data = std::move(grey.data);
    // As many samples as rows give a step of 1, so no row is skipped.
    return SheetRenderProbe(page8, page8.height);
}

// Up to and including 2 % black rows the text says clean; above that it names the range, with "?"
// for a row that was not recorded.
std::string SheetRenderProbe::summary() const {
    const std::string percent = formatFixed(blackRowFraction * 100, 1) + "%";
    if (blackRowFraction <= 0.02) return "black " + percent + " \u2014 clean";
    auto row = [](const std::optional<int>& r) { return r ? std::to_string(*r) : std::string("?"); };
    // Allows the last black row to be one short of the final row: for a height of 792, row 790 or
    // 791 counts as reaching the bottom.
    const bool truncated = lastBlackRow && *lastBlackRow >= height - 2;
    return "BLACK " + percent + " of rows, from row " + row(firstBlackRow) + " to " + row(lastBlackRow) + " of " +
           std::to_string(height) + (truncated ? " \u2014 reaches the bottom edge (truncated render)" : "");
}

double SheetRenderProbe::flatRowFraction(const SheetBitmap& image, const RectD& rect, int sampleRows) {
    const double left = std::max(0.0, rect.minX()), top = std::max(0.0, rect.minY());
    const double right = std::min<double>(image.width, rect.maxX());
    const double bottom = std::min<double>(image.height, rect.maxY());
    if (!(right - left >= 2) || !(bottom - top >= 2)) return 0;
    const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::ceil(right));
    const int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::ceil(bottom));
    const int width = std::min(x1, image.width) - x0;
    if (width < 2 || y1 <= y0) return 0;
    const int samples = std::max(sampleRows, 1);
    const int step = std::max((y1 - y0) / samples, 1);
    int examined = 0, flat = 0;
    for (int y = y0; y < y1 && y < image.height; y += step) {
        auto bytes = reducedRow(image, y, x0, width);
        auto [lo, hi] = std::minmax_element(bytes.begin(), bytes.end());
        ++examined;
        if (*hi - *lo <= 1) ++flat;
    }
    return examined ? static_cast<double>(flat) / examined : 0.0;
}

void exportLog(LogLevel level, std::string_view message) { SystemLog::write(level, "export", message); }

// On Linux the first two numbers in statm are the total and the resident size in pages. Only the
// second is used, multiplied by the page size: 5000 pages of 4096 bytes are 20480000 bytes. Where
// the file cannot be read there is no value.
std::optional<std::uint64_t> currentMemoryFootprintBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return std::nullopt;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || resident < 0) return std::nullopt;
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(pageSize);
}

int currentMemoryFootprintMiB() {
    const auto bytes = currentMemoryFootprintBytes();
    // Rounds down to whole MiB; -1 stands for an unknown footprint and stays below any real
    // reading, so it cannot raise the peak.
    return bytes ? static_cast<int>(*bytes / 1048576) : -1;
}

int logRenderMemory(std::string_view label) {
    const int current = currentMemoryFootprintMiB();
    int peak = memoryPeak.load();
    // Raises the shared peak without a lock. When another thread gets in first, the failed
    // exchange loads its value into peak and the loop checks again, so a higher reading is never
    // overwritten by a lower one.
    while (peak < current && !memoryPeak.compare_exchange_weak(peak, current)) {
    }
    // After a successful exchange peak still holds the value that was replaced, so the new reading
    // has to be taken in before it is logged.
    peak = std::max(peak, current);
    exportLog(LogLevel::info, "memory: " + std::string(label) + " \u2014 " + std::to_string(current) + " MiB (peak " +
                                  std::to_string(peak) + " MiB)");
    return current;
}

// Sets the peak to the given value, and later readings raise it from there; -1 brings back the
// starting state.
void resetRenderMemoryPeak(int value) { memoryPeak.store(value); }

int renderMemoryPeak() { return memoryPeak.load(); }

}  // namespace palomir
