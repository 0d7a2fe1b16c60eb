// The sheet the sheet-save benchmarks render: a Letter page at 720 dpi, a digital negative
// (grey conversion, inversion and a curve) of 1 to 8 placed 4,000 × 3,000 sources, two
// across and four down, each scaled down into its frame. The sources are 16-bit RGB strip
// TIFFs, 16-bit RGB tiled TIFFs or 8-bit JPEGs, made on first use in the given folder.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "sheet/sheet_document.h"

#include <vips/vips8>

namespace palomir::bench {

constexpr int kSheetSourceWidth = 4000, kSheetSourceHeight = 3000;
constexpr int kSheetMaxImages = 8;
enum SheetSourceKind { stripTIFF = 0, tiledTIFF = 1, jpeg = 2 };
inline const char* const kSheetSourceKinds[] = {"strip TIFF", "tiled TIFF", "JPEG"};

// Source `index` of a kind: each index its own pattern, so no two placements are alike.
inline std::filesystem::path sheetSource(const std::filesystem::path& folder, int kind, int index) {
    const char* names[] = {"strip", "tiled", "jpeg"};
    const std::filesystem::path path =
        folder / (std::string(names[kind]) + "-" + std::to_string(index) + (kind == jpeg ? ".jpg" : ".tif"));
    if (!std::filesystem::exists(path)) {
        ensureImagingStarted();
        vips::VImage xy = vips::VImage::xyz(kSheetSourceWidth, kSheetSourceHeight);
        vips::VImage r = (xy[0] * (7 + index)) % 65536, g = (xy[1] * 11) % 65536, b = (xy[0] + xy[1] * 3) % 65536;
        vips::VImage rgb = vips::VImage::bandjoin({r, g, b})
                               .cast(VIPS_FORMAT_USHORT)
                               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
        const std::filesystem::path partial = path.string() + ".partial" + path.extension().string();
        if (kind == stripTIFF) rgb.tiffsave(partial.c_str());
        if (kind == tiledTIFF) rgb.tiffsave(partial.c_str(), vips::VImage::option()->set("tile", true));
        if (kind == jpeg)
            rgb.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true))
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                .jpegsave(partial.c_str(), vips::VImage::option()->set("Q", 90));
        std::filesystem::rename(partial, path);
    }
    return path;
}

// Frames two across and four down on a Letter page, each asking for a downscale.
inline std::vector<RectD> sheetFrames(int count) {
    std::vector<RectD> result;
    for (int i = 0; i < count; ++i) {
        const int column = i % 2, row = i / 2;
        result.push_back({24 + column * 288.0, 600 - row * 190.0, 276, 180});
    }
    return result;
}

inline TileProfile sheetProfile() {
    TileProfile profile;
    profile.name = "Bench";
    for (int i = 0; i < 21; ++i) profile.curve.push_back(100.0 * std::pow(i / 20.0, 1.3));
    return profile;
}

inline SheetDocument sheetDocument(const std::filesystem::path& folder, int kind, int count) {
    SheetDocument d;
    d.layout.outputMode = SheetOutputMode::negativeFilm;
    d.defaultProfile = sheetProfile();
    const auto boxes = sheetFrames(count);
    for (int i = 0; i < count; ++i) {
        PlacedImage p;
        p.id = Uuid::random();
        p.sourceURL = URL::fileURL(sheetSource(folder, kind, i));
        p.frame = boxes[i];
        d.images.push_back(p);
    }
    return d;
}

}  // namespace palomir::bench
