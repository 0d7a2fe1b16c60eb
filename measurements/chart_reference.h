/*
 * Declares the result and the error of reading a chart's reference file, and the functions that do
 * it. loadChartReferenceFile reads a file and passes its text to parseChartReference; either gives
 * a filled ChartReference or throws a ChartReferenceFileError, whose kind() lets a caller branch
 * without reading the message.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// A chart's reference file: what was printed in each named patch.
struct ChartReference {
    // Names carry no surrounding quotes; values are rounded to whole numbers, and a repeated name
    // keeps its last usable value.
    std::map<std::string, int64_t> deviceValueByPatchName;
    std::optional<std::string> descriptor;
    std::string deviceColumn;  // "RGB_R" or "GRAY"
    bool isCalibrationTarget = false;
};

// Why a reference cannot be used; what() is the user-facing text.
class ChartReferenceFileError : public std::runtime_error {
public:
    enum class Kind { unreadable, noDataFormat, noPatchNameColumn, noDeviceColumn, noPatches };

    explicit ChartReferenceFileError(Kind kind, std::string payload = {});
    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    std::string description() const { return what(); }

    static ChartReferenceFileError unreadable(std::string reason) {
        return ChartReferenceFileError(Kind::unreadable, std::move(reason));
    }

private:
    Kind kind_;
    // For unreadable, the reason alone, without the sentence what() puts before it; empty unless
    // given.
    std::string payload_;
};

inline const std::vector<std::string> chartReferenceFileTypes = {"txt", "ti1", "ti2", "cgats", "cie", "csv"};

ChartReference loadChartReferenceFile(const std::filesystem::path& path);
ChartReference parseChartReference(std::string_view text);
std::vector<std::string> splitReferenceFields(std::string_view line);
std::map<std::string, int64_t> calibrationTargetDeviceValues();
bool matchesBuiltInCalibrationTarget(const std::map<std::string, int64_t>& deviceValueByPatchName);
std::string chartReferenceMatchSummary(int64_t matched, int64_t unmatched);

}  // namespace palomir
