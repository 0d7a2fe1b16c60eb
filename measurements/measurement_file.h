#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// The largest measurement or chart-reference text the loaders read: a spectral .ti3 or CxF of
// thousands of patches stays far below it.
inline constexpr std::uint64_t measurementFileSizeLimit = 64u << 20;

// A loaded measurement text file: its name, its decoded lines and whether it is a CSV. A
// .ti3 reader made from a file held by a shared pointer reads the file's lines where they are
// and keeps the file: the lines are set once, before any reader is made.
class MeasurementFile : public std::enable_shared_from_this<MeasurementFile> {
public:
    MeasurementFile() = default;
    virtual ~MeasurementFile() = default;

    std::optional<std::string> filename;
    std::optional<std::vector<std::string>> measurementData = std::vector<std::string>{};
    bool isCSV = false;
    // The same lines with their spaces, kept when measurementData lost them (readers that
    // split at blanks need them).
    std::optional<std::vector<std::string>> spacedLines;

    // A format token, or "Could not load file" after the unrecognised-format alert.
    virtual std::string formatIdentifier() const;
    // The format token without any alert, or nothing; logs the first line as formatIdentifier does.
    std::optional<std::string> recognisedFormatToken() const;

    // A file made from bytes read elsewhere, named `fileName` (its extension decides the space
    // rule); nothing, and the sentence naming why, when the bytes are no measurement text:
    // empty, undecodable, or holding a NUL or another control character but tab.
    struct Reading {
        std::shared_ptr<MeasurementFile> file;
        std::optional<std::string> refusal;
    };
    static Reading fromBytes(std::string_view bytes, const std::string& fileName);

    // The open panel, then load(path). Nothing when cancelled (no alert) or when loading failed.
    static std::shared_ptr<MeasurementFile> chooseAndLoad();
    // The same without any alert, for a window that reports in its own status line: the file,
    // or the sentence saying why it was not read; neither when the panel was cancelled.
    static Reading chooseAndRead();
    static Reading read(const std::filesystem::path& path);
    // Reads, decodes and splits a file; shows the load-failure alert and gives
    // nothing when the file cannot be read or decoded.
    static std::shared_ptr<MeasurementFile> load(const std::filesystem::path& path);
    static void presentUnrecognizedFormatAlert(const std::string& firstLine);
};

}  // namespace palomir
