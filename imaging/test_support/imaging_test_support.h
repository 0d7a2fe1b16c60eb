#pragma once

// Helpers shared by the imaging tests (header only, included by *_test.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/process_runner.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"

namespace palomir::imaging_test {

// A 256 × 1 RGB PNG holding every grey level, left to right.
inline void writeGreyWedge(const std::filesystem::path& path) {
    Bitmap wedge{256, 1, 768, BitmapFormat::RGB8, {}};
    for (int v = 0; v < 256; ++v)
        wedge.data.insert(wedge.data.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    Image::fromBitmap(wedge).vips().write_to_file(path.c_str());
}

// ffmpeg's rendering of the wedge through a filter (rgb24 unless another pixel format is
// asked for); nothing when ffmpeg is missing.
inline std::optional<std::string> ffmpegWedge(const std::filesystem::path& wedge, const std::string& filter,
                                              const std::string& pixelFormat = "rgb24") {
    ProcessRunner runner{
        "ffmpeg", {"-v", "error", "-i", wedge.string(), "-vf", filter, "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"}};
    try {
        ProcessResult result = runner.run();
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return result.standardOutput;
    } catch (const ProcessError&) {
        return std::nullopt;
    }
}

// A 16-bit grey gradient of `width` levels, black to white, as a binary PGM every reader takes.
inline void writeGreyGradient16(const std::filesystem::path& path, int width) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " 1\n65535\n";
    for (int x = 0; x < width; ++x) {
        const auto v = static_cast<unsigned>(std::lround(65535.0 * x / (width - 1)));
        out.put(static_cast<char>(v >> 8)).put(static_cast<char>(v & 0xFF));
    }
}

// The gradient as ffmpeg renders it through a filter, one 0...1 level per pixel (red of
// 16-bit RGB); empty, with a failure, when ffmpeg is missing or refuses.
inline std::vector<double> ffmpegGradient16(const std::filesystem::path& gradient, const std::string& filter) {
    const auto bytes = ffmpegWedge(gradient, filter, "rgb48le");
    if (!bytes) {
        ADD_FAILURE() << "ffmpeg is needed";
        return {};
    }
    std::vector<double> levels;
    for (std::size_t at = 0; at + 6 <= bytes->size(); at += 6)
        levels.push_back(
            (static_cast<unsigned char>((*bytes)[at]) | static_cast<unsigned char>((*bytes)[at + 1]) << 8) / 65535.0);
    return levels;
}

}  // namespace palomir::imaging_test
