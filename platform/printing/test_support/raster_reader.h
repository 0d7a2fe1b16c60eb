#pragma once

// A CUPS raster stream read back with libcups' own reader, for any test that has the bytes a
// job sent (header-only, so that tests of other libraries need no source of this folder).

#include <cups/raster.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace palomir::print_test {

struct RasterPage {
    cups_page_header2_t header{};
    std::vector<std::uint8_t> pixels;  // cupsBytesPerLine × cupsHeight

    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(header.cupsBytesPerLine) * y; }
    std::uint16_t at(int x, int y, int channel = 0) const {
        const std::size_t i = std::size_t(x) * header.cupsNumColors + std::size_t(channel);
        if (header.cupsBitsPerColor == 16) {
            std::uint16_t v;
            std::memcpy(&v, row(y) + 2 * i, 2);
            return v;
        }
        return row(y)[i];
    }
};

// Every whole page of the stream; a page cut short and whatever follows it are left out.
inline std::vector<RasterPage> readRaster(const std::string& bytes) {
    struct Reader {
        const std::string* bytes;
        std::size_t offset = 0;
    } reader{&bytes};
    cups_raster_t* raster = cupsRasterOpenIO(
        [](void* ctx, unsigned char* buffer, size_t length) -> ssize_t {
            auto* r = static_cast<Reader*>(ctx);
            const std::size_t n = std::min(length, r->bytes->size() - r->offset);
            std::memcpy(buffer, r->bytes->data() + r->offset, n);
            r->offset += n;
            return static_cast<ssize_t>(n);
        },
        &reader, CUPS_RASTER_READ);
    std::vector<RasterPage> pages;
    if (!raster) return pages;
    RasterPage page;
    while (cupsRasterReadHeader2(raster, &page.header)) {
        page.pixels.resize(static_cast<std::size_t>(page.header.cupsBytesPerLine) * page.header.cupsHeight);
        if (cupsRasterReadPixels(raster, page.pixels.data(), static_cast<unsigned>(page.pixels.size())) !=
            page.pixels.size())
            break;
        pages.push_back(std::move(page));
        page = RasterPage{};
    }
    cupsRasterClose(raster);
    return pages;
}

}  // namespace palomir::print_test
