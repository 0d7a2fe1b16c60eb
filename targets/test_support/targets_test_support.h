/*
 * Builds test scans from a function of pixel position, either in memory or as a 16-bit TIFF on
 * disk. Both walk the picture row by row from the top and ask the function for each value, so a
 * test states its pixels as a formula.
 */
#pragma once

// Helpers for the targets tests; included by *_test.cpp files only.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "targets/scan_image.h"

namespace palomir::testing {

// A scan whose RGBA pixels are given by a function of (x, y), y down.
template <class F>
std::shared_ptr<const ScanImage> imageOf(int w, int h, F f) {
    // The function is called once per pixel, left to right and top to bottom, so one that carries
    // state, such as a random generator, gives a repeatable image.
    Rgba16Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<std::uint16_t, 4> p = f(x, y);
            std::copy(p.begin(), p.end(), r.pixel(x, y));
        }
    return std::make_shared<const ScanImage>(std::move(r));
}

// A 16-bit TIFF written with libtiff: RGB or grey, optional orientation and profile.
inline void writeTIFF(const std::filesystem::path& path, int w, int h, int channels,
                      const std::function<std::uint16_t(int, int, int)>& level, int orientation = 0,
                      const std::string& icc = {}, int photometric = -1) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // On failure this returns from writeTIFF only; the calling test goes on without a file.
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    // A negative photometric picks grey for one channel and RGB otherwise.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 photometric >= 0 ? photometric
                 : channels == 1  ? PHOTOMETRIC_MINISBLACK
                                  : PHOTOMETRIC_RGB);
    // The fourth channel is declared as alpha only when the photometric was left to the default;
    // with an explicit one it stays an ordinary channel.
    if (channels == 4 && photometric < 0) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Orientation 0 leaves the tag out altogether.
    if (orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    std::vector<std::uint16_t> row(static_cast<std::size_t>(w) * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) row[static_cast<std::size_t>(x * channels + c)] = level(x, y, c);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

}  // namespace palomir::testing
