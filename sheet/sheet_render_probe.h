#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/system_log.h"
#include "platform/graphics/double_geometry.h"
#include "sheet/sheet_bitmap.h"

namespace palomir {

// A quick check of a rendered page for completely black rows. A sampled row is reduced
// to min(W, 64) pixels averaged in linear light and rounded to 8 bits; it is black when
// every one of them is 0.
struct SheetRenderProbe {
    double blackRowFraction = 0;
    std::optional<int> firstBlackRow;  // from the top
    std::optional<int> lastBlackRow;
    int height = 0;

    SheetRenderProbe(const SheetBitmap& image, int sampleRows);
    // Page 1 rendered on white at `width` pixels, every row probed; none for data that is
    // no readable PDF or a page without a positive media box.
    static std::optional<SheetRenderProbe> fromPDF(std::string_view pdfData, int width);

    std::string summary() const;

    // The fraction of sampled rows inside `rect` (pixels, rows from the top) whose reduced
    // bytes differ by at most 1.
    static double flatRowFraction(const SheetBitmap& image, const RectD& rect, int sampleRows);

    class BandSampler;

private:
    SheetRenderProbe() = default;
};

// The probe, and flatRowFraction of the area of the placed images, of a page that passes a
// band at a time, top first: the same rows sampled, the same figures, no page held.
class SheetRenderProbe::BandSampler {
public:
    BandSampler(int width, int height, int sampleRows, std::optional<RectD> imageArea);
    // Rows firstRow... of the page.
    void add(const SheetBitmap& band, int firstRow);
    SheetRenderProbe probe() const;
    // None without an image area.
    std::optional<double> flatRowFraction() const;

private:
    int width_, height_, step_;
    int examined_ = 0, black_ = 0;
    std::optional<int> firstBlack_, lastBlack_;
    bool area_ = false;
    int x0_ = 0, areaWidth_ = 0, y0_ = 0, y1_ = 0, areaStep_ = 1;
    int areaExamined_ = 0, flat_ = 0;
};

// Lines of the renderer, its probes and the print views: the system log, category "export".
inline constexpr const char* kExportLogSubsystem = "com.Quillmoor.PalomirAtelier";
void exportLog(LogLevel level, std::string_view message);

// The resident set in bytes, none when unreadable.
std::optional<std::uint64_t> currentMemoryFootprintBytes();
// The resident set in MiB (rounded down), -1 when unreadable.
int currentMemoryFootprintMiB();
// Writes "memory: <label> — <current> MiB (peak <peak> MiB)" and returns the current value.
int logRenderMemory(std::string_view label);
// Resets the peak to `value` (the renderer does so at the start of each render).
void resetRenderMemoryPeak(int value);
int renderMemoryPeak();

}  // namespace palomir
