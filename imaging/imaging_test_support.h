#pragma once

// Helpers shared by the imaging tests (header only, included by *_test.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/process_runner.h"
#include "platform/graphics/image.h"

namespace palomir::imaging_test {

// A 256 × 1 RGB PNG holding every grey level, left to right.
inline void writeGreyWedge(const std::filesystem::path& path) {
    Bitmap wedge{256, 1, 768, BitmapFormat::RGB8, {}};
    for (int v = 0; v < 256; ++v)
        wedge.data.insert(wedge.data.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    Image::fromBitmap(wedge).vips().write_to_file(path.c_str());
}

// ffmpeg's rgb24 rendering of the wedge through a filter; nothing when ffmpeg is missing.
inline std::optional<std::string> ffmpegWedge(const std::filesystem::path& wedge, const std::string& filter) {
    ProcessRunner runner{
        "ffmpeg", {"-v", "error", "-i", wedge.string(), "-vf", filter, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}};
    try {
        ProcessResult result = runner.run();
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return result.standardOutput;
    } catch (const ProcessError&) {
        return std::nullopt;
    }
}

}  // namespace palomir::imaging_test
