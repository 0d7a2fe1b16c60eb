// One page encoded for CUPS into a counting sink (no cupsd): a 16-bit grey Letter sheet at
// 720 ppi (6,120 × 7,920) drawn in 2,048-row bands as the sheet print view draws it, and a
// 13 × 19 in sheet (9,360 × 13,680). Reported:
//   peak_over_band  peak resident memory during the encode above the level before it, over
//                   one output band's bytes (2,048 device rows of the output width; for the
//                   PDF, 2,048 source rows), for raster at 720 dpi, at 1440 × 720 dpi and PDF;
//   raster 1440 × 720 over raster 720 (time ratio);
//   PDF over zlib level 1 compressing the same bytes alone (time ratio);
//   13 × 19 over Letter (raster 720), over their pixel-count ratio.
#include <malloc.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
#include "bench/process_memory.h"
#include "platform/printing/cups_raster_page_writer.h"
#include "platform/printing/pdf_page_writer.h"

namespace {

using namespace palomir;

// Page size in points together with the pixels that fill it. The image carries shared ownership of
// its buffer.
struct Sheet {
    double widthPt, heightPt;
    PrintImage image;
};

// Each size is built on first use and kept until the process ends, so the returned reference stays
// valid and later benchmarks reuse the pixels.
const Sheet& sheet(bool large) {
    static std::unique_ptr<Sheet> sheets[2];
    auto& s = sheets[large];
    if (!s) {
        const int w = large ? 9360 : 6120, h = large ? 13680 : 7920;
        // The width is widened before multiplying, so the size is computed in size_t: 96,940,800
        // bytes for Letter and 256,089,600 for the larger sheet.
        auto data = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h * 2);
        auto* px = reinterpret_cast<std::uint16_t*>(data->data());
        // A slanted ramp that wraps at 65,536, so the compressors get changing samples and not a
        // blank page. The last Letter pixel is 163,056, stored as 31,984.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>((x * 5 + y * 3) * 3);
        s = std::make_unique<Sheet>();
        // At 720 pixels per inch and 72 points per inch, ten pixels make a point: 6,120 by 7,920
        // becomes 612 by 792.
        s->widthPt = w / 10.0;
        s->heightPt = h / 10.0;
        // pixels is a bare pointer into this buffer; owner is what keeps the buffer alive once
        // data goes out of scope.
        s->image.owner = data;
        s->image.pixels = data->data();
        s->image.width = w;
        s->image.height = s->image.rowCount = h;
        s->image.bytesPerRow = static_cast<std::size_t>(w) * 2;
        s->image.channels = 1;
        s->image.bitsPerComponent = 16;
    }
    return *s;
}

// Row 0 is the top of the image while page coordinates rise from the bottom, so each band is
// placed by its lower edge. On Letter the first band has y = 792 - 204.8 = 587.2 and height 204.8,
// and the last ends exactly at y = 0.
RecordedPage page(const Sheet& s) {
    RecordedPage p{{0, 0, s.widthPt, s.heightPt}, {}};
    const int rows = s.image.rowCount;
    for (int r = 0; r < rows; r += 2048) {
        // The last band is shorter: Letter gives three bands of 2,048 rows and one of 1,776. The
        // clamp also keeps every crop inside the image.
        const int n = std::min(2048, rows - r);
        p.draws.push_back({*s.image.crop(r, n),
                           {0, s.heightPt - (r + n) * s.heightPt / rows, s.widthPt, n * s.heightPt / rows},
                           ImageInterpolation::high});
    }
    return p;
}

// The imageable area is the full sheet, so the page has no margins and matches the bounds that
// page() draws into.
PrintTicket ticket(const Sheet& s) {
    PrintTicket t;
    t.paperSize = {s.widthPt, s.heightPt};
    t.imageableBounds = {0, 0, s.widthPt, s.heightPt};
    return t;
}

// A raster driver's header over the whole page, 16-bit SW.
cups_page_header2_t header(const Sheet& s, int xdpi, int ydpi) {
    // Zeroing matters because only some fields are set below; the lower left corners of both
    // bounding boxes rely on it.
    cups_page_header2_t h{};
    h.PageSize[0] = static_cast<unsigned>(s.widthPt);
    h.PageSize[1] = static_cast<unsigned>(s.heightPt);
    h.ImagingBoundingBox[2] = h.PageSize[0];
    h.ImagingBoundingBox[3] = h.PageSize[1];
    h.cupsImagingBBox[2] = static_cast<float>(s.widthPt);
    h.cupsImagingBBox[3] = static_cast<float>(s.heightPt);
    h.HWResolution[0] = static_cast<unsigned>(xdpi);
    h.HWResolution[1] = static_cast<unsigned>(ydpi);
    // Letter is 6,120 pixels wide at 720 dpi and 12,240 at 1440, with 7,920 rows in both cases.
    h.cupsWidth = static_cast<unsigned>(s.widthPt * xdpi / 72);
    h.cupsHeight = static_cast<unsigned>(s.heightPt * ydpi / 72);
    h.cupsBitsPerColor = 16;
    h.cupsBitsPerPixel = 16;
    h.cupsNumColors = 1;
    h.cupsColorSpace = CUPS_CSPACE_SW;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    // Two bytes for the single 16-bit channel, with no padding. This must follow cupsWidth, and
    // encode derives its band size from it.
    h.cupsBytesPerLine = h.cupsWidth * 2;
    return h;
}

enum class Kind { raster720, raster1440, pdf };

// The sheet, page and ticket are made before the loop, so their memory already belongs to the
// starting level and their cost is not timed.
void encode(benchmark::State& state, Kind kind, bool large) {
    const Sheet& s = sheet(large);
    const RecordedPage p = page(s);
    const PrintTicket t = ticket(s);
    std::size_t bytes = 0;
    // The bytes are counted and dropped, so no output buffer adds to the peak. The count runs on
    // over all iterations, so the "bytes" counter is the total of the run, not of one page.
    const PrintByteSink sink = [&](const void*, std::size_t n) {
        bytes += n;
        return true;
    };
    double peakOverBand = 0;
    for (auto _ : state) {
        malloc_trim(0);  // what earlier runs freed leaves the resident set, so the peak is this run's
        // The reset comes after the trim; done earlier, the mark would start from the higher level
        // and could hide this run's peak.
        bench::resetPeak();
        const long before = bench::statusKiB("VmRSS:");
        PrintWriteStatus status;
        // One band is 25,067,520 bytes for Letter at 720 dpi and for its PDF, and twice that at
        // 1440 dpi, so each ratio is judged against its own output.
        std::size_t bandBytes;
        if (kind == Kind::pdf) {
            status = PdfPageWriter::write(p, t, sink);
            bandBytes = 2048u * s.image.bytesPerRow;
        } else {
            const auto h = header(s, kind == Kind::raster1440 ? 1440 : 720, 720);
            status = CupsRasterPageWriter::write(p, t, h, 90, 1, sink);
            bandBytes = 2048u * h.cupsBytesPerLine;
        }
        if (status != PrintWriteStatus::written) state.SkipWithError("the page was not written");
        // The status values are in KiB, hence the 1024. A rise of 36,720 KiB over a
        // 25,067,520-byte band gives 1.5. Each iteration overwrites the figure, so the last one is
        // reported.
        peakOverBand = (bench::statusKiB("VmHWM:") - before) * 1024.0 / bandBytes;
    }
    state.counters["peak_over_band"] = peakOverBand;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Raster720(benchmark::State& state) { encode(state, Kind::raster720, false); }
void BM_Raster1440x720(benchmark::State& state) { encode(state, Kind::raster1440, false); }
void BM_Pdf(benchmark::State& state) { encode(state, Kind::pdf, false); }
void BM_Raster720_13x19(benchmark::State& state) { encode(state, Kind::raster720, true); }

// zlib level 1 over the PDF's bytes (the samples big-endian), one band at a time.
void BM_ZlibAlone(benchmark::State& state) {
    const Sheet& s = sheet(false);
    std::vector<std::uint8_t> band(2048u * s.image.bytesPerRow);
    // compressBound gives the worst-case size, so even a full band that does not compress fits.
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(band.size())));
    for (auto _ : state) {
        for (int r = 0; r < s.image.rowCount; r += 2048) {
            // The last band fills only part of the buffer, so size, not the buffer's length, is
            // what gets compressed.
            const int n = std::min(2048, s.image.rowCount - r);
            const std::size_t size = static_cast<std::size_t>(n) * s.image.bytesPerRow;
            for (std::size_t i = 0; i < size; i += 2) {
                // Swaps the two bytes of each sample: on a little-endian machine 0x1234 is stored
                // as 34 12 and becomes 12 34. The swap is part of the timed work.
                band[i] = s.image.pixels[static_cast<std::size_t>(r) * s.image.bytesPerRow + i + 1];
                band[i + 1] = s.image.pixels[static_cast<std::size_t>(r) * s.image.bytesPerRow + i];
            }
            // compress2 reads this as the room available and overwrites it with the compressed
            // length, so it must be set again for every band.
            uLongf outSize = static_cast<uLongf>(out.size());
            compress2(out.data(), &outSize, band.data(), static_cast<uLong>(size), 1);
            benchmark::DoNotOptimize(outSize);
        }
    }
}

// Iterations and UseRealTime both add to the registered name, giving "/iterations:3/real_time";
// the bars below look for that exact text. Wall time also covers work done on threads other than
// the main one.
BENCHMARK(BM_Raster720)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Raster1440x720)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Raster720_13x19)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

using palomir::bench::Goal;
// The limit of 2 allows the encoder to hold about two output bands at once, however tall the page
// is.
const auto memory720 = palomir::bench::counter("raster 720: peak over band", "BM_Raster720/iterations:3/real_time",
                                               "peak_over_band", Goal::atMost, 2);
const auto memory1440 = palomir::bench::counter(
    "raster 1440x720: peak over band", "BM_Raster1440x720/iterations:3/real_time", "peak_over_band", Goal::atMost, 2);
const auto memoryPdf = palomir::bench::counter("PDF: peak over source band", "BM_Pdf/iterations:3/real_time",
                                               "peak_over_band", Goal::atMost, 2);
// The 1440 raster has twice the pixels, so 2.5 leaves a quarter over linear growth.
const auto resampling =
    palomir::bench::timeRatio("raster 1440x720 / raster 720", "BM_Raster1440x720/iterations:3/real_time",
                              "BM_Raster720/iterations:3/real_time", Goal::atMost, 2.5);
// Both sides handle the same Letter samples, so the ratio shows what the PDF writer adds to plain
// compression.
const auto pdfVsZlib = palomir::bench::timeRatio("PDF / zlib level 1 alone", "BM_Pdf/iterations:3/real_time",
                                                 "BM_ZlibAlone/iterations:3/real_time", Goal::atMost, 1.5);
// 13 × 19 in over Letter at 720 dpi: 9,360 × 13,680 / (6,120 × 7,920) = 2.64 times the pixels.
const auto scaling = palomir::bench::timeRatio("13x19 / Letter (pixel ratio 2.64, bar 1.2 x)",
                                               "BM_Raster720_13x19/iterations:3/real_time",
                                               "BM_Raster720/iterations:3/real_time", Goal::atMost, 2.64 * 1.2);

}  // namespace
