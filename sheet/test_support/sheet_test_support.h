#pragma once

// Helpers shared by the sheet tests (header only, included by *_test.cpp).

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/system_log.h"
#include "sheet/sheet_document.h"

namespace palomir::sheet_test {

// The image at `url` (or the file at `path`) in `frame`, turned clockwise by quarter turns,
// with an id of its own.
inline PlacedImage placed(const URL& url, RectD frame, int quarterTurns = 0) {
    PlacedImage image;
    image.id = Uuid::random();
    image.sourceURL = url;
    image.frame = frame;
    image.rotationQuarterTurns = quarterTurns;
    return image;
}
inline PlacedImage placed(const std::filesystem::path& path, RectD frame, int quarterTurns = 0) {
    return placed(URL::fileURL(path), frame, quarterTurns);
}

// The "export" lines written while the object lives.
struct CapturedExportLog {
    std::mutex lock;
    std::vector<std::pair<LogLevel, std::string>> lines;

    CapturedExportLog() {
        SystemLog::setSink([this](LogLevel level, std::string_view category, std::string_view message) {
            std::lock_guard guard(lock);
            if (category == "export") lines.emplace_back(level, std::string(message));
        });
    }
    ~CapturedExportLog() { SystemLog::setSink({}); }
    CapturedExportLog(const CapturedExportLog&) = delete;
    CapturedExportLog& operator=(const CapturedExportLog&) = delete;

    bool contains(std::string_view text) {
        std::lock_guard guard(lock);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& line) { return line.second.find(text) != std::string::npos; });
    }
};

}  // namespace palomir::sheet_test
