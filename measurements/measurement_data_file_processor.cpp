/*
 * Carries a measurement file from its format token to accepted readings. process() finds the
 * format, lets its reader parse, then tests in turn for a refusal, for missing readings and, where
 * the format asks for it, for a chart that does not suit the usage. Readings and parser are stored
 * only after all of these pass. applyChartReference() and groupByLightness() come later and work
 * on the stored parser, so they do nothing before a file has been accepted.
 */
#include "measurements/measurement_data_file_processor.h"

#include "measurements/measurement_averager.h"
#include "measurements/measurement_chart_layout.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/foundation/alert_service.h"

namespace palomir {

// The alert answers with a button's index, so the button lists and the decoding below must change
// together. With a destination, 0 opens it, 1 cancels and 2 loads; without one, 0 cancels and 1
// loads. An unexpected answer counts as cancel.
ChartMismatchChoice presentChartMismatchAlert(const std::string& fileLooksLike, const std::string& screenExpects,
                                              const std::optional<std::string>& destination) {
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Measurement File May Be for a Different Screen";
    alert.informativeText = "This file looks like " + fileLooksLike + ", but this screen expects " + screenExpects +
                            ".\n\nLoading it anyway will probably produce incorrect results or fail downstream.";
    if (destination)
        alert.buttons = {"Open in " + *destination, "Cancel", "Load Anyway"};
    else
        alert.buttons = {"Cancel", "Load Anyway"};
    auto* alerts = AlertService::current();
    // Without anyone to ask, the readings are not taken.
    if (!alerts) return ChartMismatchChoice::cancelLoading;
    int answer = alerts->runModal(alert);
    if (destination) {
        if (answer == 0) return ChartMismatchChoice::openInDestination;
        if (answer == 2) return ChartMismatchChoice::loadAnyway;
        return ChartMismatchChoice::cancelLoading;
    }
    return answer == 1 ? ChartMismatchChoice::loadAnyway : ChartMismatchChoice::cancelLoading;
}

std::shared_ptr<MeasurementData> MeasurementDataFileProcessor::makeReader(const std::string& token,
                                                                          const MeasurementFile& file,
                                                                          MeasurementDataUsage usage) {
    // An unknown token and a known format that the processor has no reading for both give null.
    const MeasurementFormat* format = measurementFormatNamed(token);
    if (!format || !format->readingFor(MeasurementCaller::processor)) return nullptr;
    return format->make(file, usage);
}

// Only failureReason and failureReported are reset here; the error flag and earlier readings carry
// over, which fits one processor per file.
void MeasurementDataFileProcessor::process(std::shared_ptr<MeasurementFile> file, MeasurementDataUsage usage) {
    failureReason.reset();
    failureReported = false;
    // The reason is recorded even when no alert is shown, so a quiet caller can pass it on.
    auto refuse = [&](std::string reason) {
        failureReason = std::move(reason);
        if (reportsFailures) presentMeasurementRefusal(*failureReason);
        failureReported = reportsFailures;
    };
    if (!file || !file->measurementData) {
        refuse("The file could not be read.");
        return;
    }
    std::string token;
    // formatIdentifier() alerts on an unrecognised file, so the quiet path asks
    // recognisedFormatToken() instead. Its fallback text must name no format, so that the lookup
    // below fails and the file is reported as unrecognised.
    if (reportsFailures) {
        token = file->formatIdentifier();
    } else {
        token = file->recognisedFormatToken().value_or("Could not load file");
    }
    const MeasurementFormat* format = measurementFormatNamed(token);
    if (!format) {
        // The unrecognised-format alert has been shown (when reporting).
        const std::string first = file->measurementData->empty() ? "" : file->measurementData->front();
        failureReason = MeasurementText::unrecognizedFirstLineSentence(first);
        failureReported = reportsFailures;
        return;
    }
    if (!format->readingFor(MeasurementCaller::processor)) {
        refuse(unreadableFormatSentence(token, "the app"));
        return;
    }
    auto reader = format->make(*file, usage);
    // A cast to a reference throws std::bad_cast when it fails, so whatever a format makes for the
    // processor must also be a MeasurementParser.
    dynamic_cast<MeasurementParser&>(*reader).parse();
    // Tested before the empty check: a refused reader has no readings either, and the general
    // sentence would hide its own.
    if (reader->refusal) {
        if (measurementDataLoadingError) refuse(*reader->refusal);
        return;
    }

    const auto& readings = reader->averagedMeasurements;
    // Cleared before the chart question; a cancelled question sets it again.
    if (!readings.empty()) measurementDataLoadingError = false;
    if (readings.empty() && measurementDataLoadingError) {
        // A reader that tried the calibration target knows better why nothing came out, so its
        // error replaces the general sentence.
        std::string reason = "The file holds no readings.";
        if (auto* target = dynamic_cast<CalibrationTargetDecoding*>(reader.get()))
            if (target->calibrationTargetGroupingError) reason = *target->calibrationTargetGroupingError;
        refuse(reason);
        return;
    }

    // Runs before anything is stored, so a cancelled file leaves no readings behind.
    if (format->checksChart && !confirmChartMatchesUsage(*reader, file, usage)) {
        measurementDataLoadingError = true;
        failureReason = "The file was not loaded: its chart is not one this screen reads.";
        failureReported = true;  // the user answered the question
        return;
    }
    rawMeasurements = readings;
    originalMeasurements = readings;
    warnings = reader->warnings;
    if (format->checksChart) requiresReferenceSelection = reader->requiresReferenceSelection;
    parser = std::move(reader);
}

// Returns true to load here. Charts with device values are judged by their inferred layout;
// without them, only the Correction usage is checked, by patch names and lightness. Opening the
// file in another window also returns false, because that window takes it over.
bool MeasurementDataFileProcessor::confirmChartMatchesUsage(const MeasurementData& reader,
                                                            std::shared_ptr<MeasurementFile> file,
                                                            MeasurementDataUsage usage) {
    using U = MeasurementDataUsage;
    // The empty default covers the usages that accept a chart before this text is needed.
    auto expectation = [](U u) -> std::string {
        switch (u) {
        case U::Partitioning: return "a multi-channel partitioning chart";
        case U::Correction: return "a single-channel neutral linearization chart";
        case U::v3MultiChannelLinearization: return "a multi-channel ink-separation chart";
        case U::v3Encoded: return "a 256-step encoded measurement chart";
        default: return "";
        }
    };
    if (!reader.deviceSamples.empty()) {
        auto layout = inferChartLayout(reader.deviceSamples);
        // A doubtful shape raises no question. At 0.6, as for a chart one value short, the check
        // goes on.
        if (layout.kind == MeasurementChartKind::unknown || layout.confidence < 0.5) return true;
        const MeasurementWindowKind kind = windowKindFor(layout);
        switch (usage) {
        case U::TransmissiveCorrection:
        case U::ICCProfiling:
        case U::VarnelDN86x3: return true;
        case U::Partitioning:
        case U::v3MultiChannelLinearization:
            if (kind == MeasurementWindowKind::multiChannelLinearization ||
                kind == MeasurementWindowKind::customCurveCreation)
                return true;
            break;
        case U::Correction:
            if (kind == MeasurementWindowKind::singleChannelLinearization) return true;
            break;
        case U::v3Encoded:
            if (kind == MeasurementWindowKind::advancedProfileCreation) return true;
            break;
        }
        switch (presentChartMismatchAlert(layout.description(), expectation(usage), windowName(kind))) {
        case ChartMismatchChoice::cancelLoading: return false;
        case ChartMismatchChoice::loadAnyway: return true;
        case ChartMismatchChoice::openInDestination: openMeasurementInWindow(file, kind); return false;
        }
        return false;
    }
    // No destination is offered, so this question has two buttons.
    if (usage == U::Correction && rowsFormLightnessRamps(reader.allLocatedSamples)) {
        return presentChartMismatchAlert("an ink separation (multiple inks per step)", expectation(U::Correction),
                                         std::nullopt) == ChartMismatchChoice::loadAnyway;
    }
    return true;
}

// The reader comes back unparsed, so the caller must run parse() before using it. Null means an
// empty file, an unrecognised first line or a format that reads no targets.
std::shared_ptr<CalibrationTargetReader> MeasurementDataFileProcessor::calibrationTargetDecoder(
    const MeasurementFile& file) {
    if (!file.measurementData || file.measurementData->empty()) return nullptr;
    // By the first line alone, whatever the file is called.
    const MeasurementFormat* format = recognisedMeasurementFormat(file.measurementData->front(), std::nullopt);
    if (!format || !format->readsTargets) return nullptr;
    return std::dynamic_pointer_cast<CalibrationTargetReader>(format->make(file, MeasurementDataUsage::VarnelDN86x3));
}

// Joins pending patches to device values by exact name. A patch the reference lacks is dropped, so
// a reference that matches nothing leaves an empty list, not an error. The pending samples are
// kept, so another reference can be applied afterwards. Without pending samples the parser's
// current readings are simply copied again.
void MeasurementDataFileProcessor::applyChartReference(const std::map<std::string, int64_t>& deviceValueByPatchName) {
    if (!parser) return;
    if (parser->pendingLocatedSamples) {
        std::vector<DeviceLabSample> matched;
        for (const auto& sample : *parser->pendingLocatedSamples) {
            auto it = deviceValueByPatchName.find(sample.sampleName);
            if (it != deviceValueByPatchName.end()) matched.push_back({it->second, sample.lab});
        }
        parser->averagedMeasurements = averageByDevice(matched);
        parser->requiresReferenceSelection = false;
    }
    rawMeasurements = parser->averagedMeasurements;
    originalMeasurements = parser->averagedMeasurements;
    requiresReferenceSelection = parser->requiresReferenceSelection;
}

// The way on without a reference: patches are grouped by their lightness alone. Only the
// processor's flag is cleared; the parser's keeps its value.
void MeasurementDataFileProcessor::groupByLightness() {
    if (!parser) return;
    if (parser->pendingLocatedSamples)
        parser->averagedMeasurements = groupLocatedSamplesByLightness(*parser->pendingLocatedSamples);
    rawMeasurements = parser->averagedMeasurements;
    originalMeasurements = parser->averagedMeasurements;
    requiresReferenceSelection = false;
}

}  // namespace palomir
