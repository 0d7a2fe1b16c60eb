/*
 * Draws the built-in 18 by 18 target as a grey image and writes it with a text reference of its
 * device values. The image and the reference both ask PLMCalTargetV1 for the value of each cell,
 * which keeps them in step. Geometry comes from the cell and margin sizes alone, so pixelRect and
 * render agree as long as both use the same object.
 */
#include "targets/printable_target.h"

#include "platform/foundation/atomic_file.h"
#include "platform/graphics/image_rendering.h"
#include "targets/plm_cal_target_v1.h"
#include "targets/rgba16_raster.h"

namespace palomir {

// Normalised 0 and 1 fall on the centres of the first and last cells, not on the grid's edges.
// With the default sizes x = 0 is pixel 144 and x = 1 is 144 + 2448 = 2592.
RectD PrintableTarget::pixelRect(const RectD& n) const {
    const double span = 17.0 * cellPixels;  // centre of the first cell to centre of the last
    const double first = marginPixels + cellPixels / 2.0;
    return RectD{first + n.x * span, first + n.y * span, n.width * span, n.height * span};
}

std::vector<std::uint8_t> PrintableTarget::render() const {
    const int w = width(), h = height();
    // Starting from white leaves the margin finished; only cells and marks are painted over it.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h, 255);
    // The end coordinates are exclusive, and the rectangle is clipped to the image.
    auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t v) {
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) pixels[static_cast<std::size_t>(y) * w + x] = v;
    };
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 18; ++col) {
            const int x = marginPixels + col * cellPixels, y = marginPixels + row * cellPixels;
            fill(x, y, x + cellPixels, y + cellPixels, static_cast<std::uint8_t>(PLMCalTargetV1::dv8(row, col)));
        }
    // L-marks in the margin, their corner pointing at the grid's corner.
    const int gap = std::max(2, marginPixels / 9);
    // A margin of 72 gives a gap of 8, an arm of 48 and a thickness of 8, so the mark ends 56
    // pixels from the grid, inside the margin. The lower limits keep marks visible when the margin
    // is small.
    const int arm = std::max(4, marginPixels * 2 / 3);
    const int thick = std::max(1, marginPixels / 9);
    const int gridEnd = marginPixels + 18 * cellPixels;
    for (int cx : {0, 1})
        for (int cy : {0, 1}) {
            const int ox = cx ? gridEnd + gap : marginPixels - gap;  // the mark's corner
            const int oy = cy ? gridEnd + gap : marginPixels - gap;
            const int sx = cx ? 1 : -1, sy = cy ? 1 : -1;
            // Marks on the left or top grow towards lower coordinates, so the ends must be put in
            // order before filling: 64 and 16 become 16 to 64.
            auto span = [](int a, int b) { return std::pair{std::min(a, b), std::max(a, b)}; };
            auto [hx0, hx1] = span(ox, ox + sx * arm);
            auto [hy0, hy1] = span(oy, oy + sy * thick);
            fill(hx0, hy0, hx1, hy1, 0);
            auto [vx0, vx1] = span(ox, ox + sx * thick);
            auto [vy0, vy1] = span(oy, oy + sy * arm);
            fill(vx0, vy0, vx1, vy1, 0);
        }
    return pixels;
}

std::string PrintableTarget::encodeTIFF() const { return encodeGray8TIFF(width(), height(), render(), pixelsPerInch); }

std::string PrintableTarget::referenceText() {
    std::string text =
        "CGATS.17\nORIGINATOR \"Palomir-Pro\"\nDESCRIPTOR \"PLM-CalTarget-v1\"\nNUMBER_OF_FIELDS 3\n"
        "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME RGB_R\nEND_DATA_FORMAT\nNUMBER_OF_SETS 324\nBEGIN_DATA\n";
    // Numbers run row by row from 1 (A1) to 324 (R18), which must match the set count in the
    // header above.
    int id = 1;
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 18; ++col)
            text += std::to_string(id++) + ' ' + static_cast<char>('A' + row) + std::to_string(col + 1) + ' ' +
                    std::to_string(PLMCalTargetV1::dv8(row, col)) + '\n';
    text += "END_DATA\n";
    return text;
}

void PrintableTarget::writeFiles(const std::filesystem::path& folder) const {
    // An empty name would quietly mean the current folder.
    if (folder.empty()) throw FileWriteError(folder, "no folder given");
    // Each file is atomic by itself, not the pair: if the second write throws, the image is
    // already in place.
    writeFileAtomically(folder / imageFileName, encodeTIFF());
    writeFileAtomically(folder / referenceFileName, referenceText());
}

}  // namespace palomir
