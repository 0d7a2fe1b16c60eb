#include "sheet/draw_image_in_bands.h"

#include <algorithm>
#include <string>

#include "sheet/sheet_render_probe.h"

namespace palomir {

void drawImageInBands(const PrintImage& image, PrintGraphicsContext* context, int bandRows, PrintTicket::Rect rect) {
    if (!context) return;
    const int rows = image.rowCount;
    if (rows <= bandRows || image.width <= 0 || rect.height <= 0 || bandRows <= 0) {
        context->drawImage(image, rect);
        return;
    }
    int emitted = 0;
    int failed = 0;
    for (int r = 0; r < rows; r += bandRows) {
        const int n = std::min(bandRows, rows - r);
        const auto band = image.crop(r, n);
        if (!band) {
            ++failed;
            continue;
        }
        const double top = rect.y + rect.height;
        context->drawImage(*band, {rect.x, top - static_cast<double>(r + n) * rect.height / rows, rect.width,
                                   static_cast<double>(n) * rect.height / rows});
        ++emitted;
    }
    std::string line = "SheetPrintView: banded blit \u2014 " + std::to_string(emitted) + " bands emitted";
    if (failed > 0) line += ", " + std::to_string(failed) + " FAILED TO CROP";
    exportLog(LogLevel::info, line);
}

}  // namespace palomir
