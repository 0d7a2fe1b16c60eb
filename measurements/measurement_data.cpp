/*
 * Holds the steps that measurement readers share, and the alerts and log lines that go with them.
 * The constructor takes the file's lines; once a reader has filled its samples,
 * averageReplicates() or decodeAsCalibrationTarget() turns them into averagedMeasurements, while
 * refuse() empties the results and leaves a sentence instead. Showing that sentence is a separate
 * step, left to the caller.
 */
#include "measurements/measurement_data.h"

#include "measurements/calibration_target_port.h"
#include "measurements/measurement_averager.h"
#include "measurements/text_fields.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/port.h"
#include "platform/foundation/system_log.h"

namespace palomir {

bool forLinearization(MeasurementDataUsage usage) {
    return usage == MeasurementDataUsage::Correction || usage == MeasurementDataUsage::TransmissiveCorrection ||
           usage == MeasurementDataUsage::VarnelDN86x3;
}

// Inside the class the member forLinearization hides the free function of that name, hence the
// palomir:: qualifier.
MeasurementData::MeasurementData(std::vector<std::string> lines, MeasurementDataUsage usage_, RowSplit split)
    : usage(usage_), forLinearization(palomir::forLinearization(usage_)) {
    if (split == RowSplit::tabs) {
        rawStringMeasurement2DArray.reserve(lines.size());
        for (const auto& line : lines) rawStringMeasurement2DArray.push_back(measurement_text::splitTabs(line));
    }
    // Moved last, because the split above still reads the lines.
    rawData = std::move(lines);
}

int64_t MeasurementData::detectSamplesPerStep() const { return samplesPerStepForCount(int64_t(measuredLab.size())); }

// rawData, the split rows, warnings and measurementCondition keep their values.
void MeasurementData::refuse(std::string sentence) {
    refusal = std::move(sentence);
    measuredLab.clear();
    averagedMeasurements.clear();
    deviceSamples.clear();
    allLocatedSamples.clear();
    pendingLocatedSamples.reset();
    requiresReferenceSelection = false;
}

// Needs measuredLab filled first. Below two samples per step the readings are copied one to one;
// otherwise the averager gets the readings alone, not samplesPerStep.
void MeasurementData::averageReplicates() {
    samplesPerStep = detectSamplesPerStep();
    if (samplesPerStep < 2) {
        averagedMeasurements = measuredLab;
        return;
    }
    averagedMeasurements = MeasurementAverager(measuredLab).averagedMeasurements;
}

void CalibrationTargetReader::decodeAsCalibrationTarget() {
    if (allLocatedSamples.empty()) {
        calibrationTargetGroupingError =
            "This file format does not record where each patch sits on the sheet, so it cannot be read as a "
            "calibration target.";
        return;
    }
    auto* service = CalibrationTargetService::current();
    if (!service) {
        calibrationTargetGroupingError = "The built-in calibration target is not available.";
        return;
    }
    // group() finishes before either field is assigned, so if it throws, both keep what they had
    // and the exception's text becomes the grouping error.
    try {
        auto grouping = service->group(allLocatedSamples, std::chrono::system_clock::now());
        calibrationTargetRamps = std::move(grouping.ramps);
        averagedMeasurements = std::move(grouping.centreLab);
    } catch (const std::exception& error) {
        calibrationTargetGroupingError = error.what();
    }
}

// Names stay empty; the position in the list, counted from 0, is the only location given.
std::vector<LocatedLabSample> locatedSamples(const std::vector<CIELab>& readings) {
    std::vector<LocatedLabSample> result;
    result.reserve(readings.size());
    for (size_t i = 0; i < readings.size(); ++i) result.push_back({"", int64_t(i), readings[i]});
    return result;
}

void presentMeasurementLoadFailure(const std::optional<std::string>& informativeText) {
    auto* alerts = AlertService::current();
    // Without an alert service the failure goes unshown, and nothing tells the caller so.
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Failed to Load Measurement Data";
    alert.informativeText = informativeText.value_or(
        "Please check the measurement data format and load data again.\n\nIf this problem continues, choose "
        "Help \u25B8 Report a Problem\u2026 to send the measurement file and a diagnostic report.");
    alert.buttons = {"OK"};
    alerts->runModal(alert);
}

// The reason comes first and unchanged, so the alert opens with what is wrong.
std::string measurementRefusalText(const std::string& reason) {
    return reason +
           "\n\nNothing from the file was used. Export the measurements again from the measuring software; if "
           "this problem continues, choose Help \u25B8 Report a Problem\u2026 and attach the file.";
}

void presentMeasurementRefusal(const std::string& reason) {
    presentMeasurementLoadFailure(measurementRefusalText(reason));
}

void writeMeasurementLog(const std::string& line) {
    SystemLog::write(LogLevel::defaultLevel, measurementLogCategory, line);
}

// The raw pointer does not keep the service alive; fetch it anew for each use.
CalibrationTargetService* CalibrationTargetService::current() {
    return Port<CalibrationTargetService>::shared().current();
}
void CalibrationTargetService::setCurrent(std::shared_ptr<CalibrationTargetService> service) {
    Port<CalibrationTargetService>::shared().set(std::move(service));
}

}  // namespace palomir
