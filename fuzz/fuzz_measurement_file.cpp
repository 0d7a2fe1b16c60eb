// Bytes → text → lines → the measurement processor, for every usage, with alerts that
// always load anyway, a router that opens nothing and a calibration target that groups
// anything of the right size. Every input must end with readings or in the error state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "measurements/calibration_target_port.h"
#include "measurements/measurement_chart_layout.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/system_log.h"

namespace {

using namespace palomir;

class LoadAnyway : public AlertService {
public:
    int runModal(const Alert& alert) override { return int(alert.buttons.size()) - 1; }
};

class AnyTarget : public CalibrationTargetService {
public:
    std::vector<CalibrationTargetPatch> builtInPatches() const override {
        std::vector<CalibrationTargetPatch> patches;
        for (int64_t r = 0; r < 18; ++r)
            for (int64_t c = 0; c < 18; ++c) patches.push_back({r, c, (r * 18 + c) % 256});
        return patches;
    }
    CalibrationTargetGrouping group(const std::vector<LocatedLabSample>& samples,
                                    std::chrono::system_clock::time_point) const override {
        if (samples.size() != 324) throw std::runtime_error("wrong patch count");
        CalibrationTargetGrouping grouping;
        for (size_t i = 0; i < 21; ++i) grouping.centreLab.push_back(samples[i].lab);
        return grouping;
    }
};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void processAll(const std::shared_ptr<MeasurementFile>& file) {
    for (int usage = 0; usage <= 6; ++usage) {
        MeasurementDataFileProcessor processor;
        processor.process(file, MeasurementDataUsage(usage));
        if (processor.measurementDataLoadingError) {
            check(!processor.parser);
            continue;
        }
        check(processor.parser && processor.rawMeasurements && !processor.rawMeasurements->empty());
        inferChartLayout(processor.parser->deviceSamples);
        rowsFormLightnessRamps(processor.parser->allLocatedSamples);
        detectMeasurementInterleave(*processor.rawMeasurements);
        if (processor.requiresReferenceSelection) {
            std::map<std::string, int64_t> reference;
            for (const auto& s : processor.parser->allLocatedSamples) reference[s.sampleName] = s.readIndex % 256;
            processor.applyChartReference(reference);
            processor.groupByLightness();
        }
    }
    if (auto decoder = MeasurementDataFileProcessor::calibrationTargetDecoder(*file)) decoder->parse();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        SystemLog::setSink([](LogLevel, std::string_view, std::string_view) {});
        AlertService::setCurrent(std::make_shared<LoadAnyway>());
        CalibrationTargetService::setCurrent(std::make_shared<AnyTarget>());
        return true;
    }();
    (void)installed;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Named as the files whose text it looks like, so the loader's own rules (spaces kept or
    // removed by extension, the format by name or first line) apply; other text is read
    // once as a .txt (spaces removed) and once named .ti3 (spaces kept).
    const bool xml = !bytes.empty() && bytes[0] == '<';
    const bool ti3 = bytes.rfind("CTI3", 0) == 0;
    for (const char* name : {"input.txt", "input.ti3"}) {
        const char* as = xml ? "input.cmxf" : ti3 ? "input.ti3" : name;
        auto reading = MeasurementFile::fromBytes(bytes, as);
        if (reading.file) processAll(reading.file);
        if (xml || ti3) break;
    }
    return 0;
}
