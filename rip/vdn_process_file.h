#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "linearization/correction_curve.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/foundation/clock.h"

namespace palomir {

// The largest .vdn read: real ones are a few hundred KiB.
inline constexpr std::uint64_t vdnFileSizeLimit = 64u << 20;

// The linearization process record (.vdn): one run of the single-channel linearization.
// A plain value; the eight required fields are the non-optional ones.
struct VDNProcessFile {
    std::int64_t version = 2;
    std::optional<std::string> createdISO8601;
    std::optional<std::string> processName;
    std::optional<std::string> printer;
    std::optional<std::string> paper;
    std::optional<std::string> notes;
    std::optional<std::string> sourceFileName;
    std::string correctionCurveType;
    std::vector<CIELab> originalMeasurements;
    std::optional<std::vector<CIELab>> rawMeasurements;
    std::int64_t avgWindowSize = 0;
    double desampleFactor = 0;
    bool useManualCurve = false;
    bool usePerceptualRendering = false;
    bool useSCTV = false;
    std::optional<std::vector<double>> manualCurve;
    std::optional<std::vector<double>> correctionCurveArray;
    std::optional<std::vector<CIELab>> smoothedMeasurements;
    std::optional<std::vector<CIELab>> targetCIELab;
    std::optional<std::int64_t> iteration;
    std::optional<std::vector<double>> baseCorrectionCurve;
    std::optional<std::string> baseProcessName;

    // What a record takes from a single-channel linearization model, in the model's own
    // types, copied on the caller's thread.
    struct ModelFields {
        CorrectionCurveType correctionCurveType = CorrectionCurveType::positve;
        std::optional<CorrectionCurve> correctionCurve;
        std::optional<std::vector<double>> baseCorrectionCurve;
        std::optional<std::string> baseCorrectionName;
        int iteration = 1;
        std::optional<std::vector<CIELab>> originalMeasurements;
        std::optional<std::vector<CIELab>> rawMeasurements;
        std::optional<std::vector<CIELab>> smoothedMeasurements;
        std::vector<CIELab> targetCIELab;
        int avgWindowSize = 3;
        double desampleFactor = 1;
        std::vector<double> manualCurve;
        bool useManualCurve = false;
        bool usePerceptualRendering = false;
        bool useSCTV = false;
    };

    VDNProcessFile() = default;
    // The record of a run: version 2, created now, processName and sourceFileName both
    // the given name.
    VDNProcessFile(const ModelFields& model, std::string processName, const Clock& clock = Clock::system());
    // The same from the model itself, read without waiting for its work queue.
    VDNProcessFile(const SingleChannelLinearizationModel& model, std::string processName);

    // Strict: the required keys must be present and typed. Throws DecodingError.
    static VDNProcessFile decode(std::string_view bytes);
    // Reads and decodes a user-chosen file within vdnFileSizeLimit. Throws FileReadError
    // (refusalSentence() says why a FIFO, device or too large a file was not read) or
    // DecodingError.
    static VDNProcessFile read(const std::filesystem::path& file);
    // The bytes of the file; nothing when any number is not finite.
    std::optional<std::string> jsonData() const;
};

}  // namespace palomir
