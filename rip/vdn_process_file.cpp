#include "rip/vdn_process_file.h"

#include "platform/foundation/dates.h"
#include "rip/varnel_json.h"

namespace palomir {

namespace vj = varnel_json;

VDNProcessFile::VDNProcessFile(const ModelFields& model, std::string name, const Clock& clock)
    : version(2),
      createdISO8601(formatDate(clock.now(), DatePattern::iso8601, 0)),
      processName(name),
      sourceFileName(std::move(name)),
      correctionCurveType(model.correctionCurveType == CorrectionCurveType::negative ? "negative" : "positive"),
      originalMeasurements(model.originalMeasurements.value_or(std::vector<CIELab>())),
      rawMeasurements(model.rawMeasurements),
      avgWindowSize(model.avgWindowSize),
      desampleFactor(model.desampleFactor),
      useManualCurve(model.useManualCurve),
      usePerceptualRendering(model.usePerceptualRendering),
      useSCTV(model.useSCTV),
      manualCurve(model.manualCurve),
      correctionCurveArray(model.correctionCurve ? model.correctionCurve->correctionCurveArray : std::nullopt),
      smoothedMeasurements(model.smoothedMeasurements),
      targetCIELab(model.targetCIELab),
      iteration(model.iteration),
      baseCorrectionCurve(model.baseCorrectionCurve),
      baseProcessName(model.baseCorrectionName) {}

VDNProcessFile::VDNProcessFile(const SingleChannelLinearizationModel& m, std::string processName)
    : VDNProcessFile(ModelFields{m.correctionCurveType, m.correctionCurve, m.baseCorrectionCurve, m.baseCorrectionName,
                                 m.iteration, m.originalMeasurements, m.rawMeasurements, m.smoothedMeasurements,
                                 m.targetCIELab, m.avgWindowSize, m.desampleFactor, m.manualCurve, m.useManualCurve,
                                 m.usePerceptualRendering, m.useSCTV},
                     std::move(processName)) {}

VDNProcessFile VDNProcessFile::decode(std::string_view bytes) {
    const vj::Value o = vj::parseObject(bytes);
    const std::string_view root;
    VDNProcessFile f;
    f.version = vj::requiredField(o, "version", root, vj::integer);
    f.createdISO8601 = vj::optionalField(o, "createdISO8601", root, vj::string);
    f.processName = vj::optionalField(o, "processName", root, vj::string);
    f.printer = vj::optionalField(o, "printer", root, vj::string);
    f.paper = vj::optionalField(o, "paper", root, vj::string);
    f.notes = vj::optionalField(o, "notes", root, vj::string);
    f.sourceFileName = vj::optionalField(o, "sourceFileName", root, vj::string);
    f.correctionCurveType = vj::requiredField(o, "correctionCurveType", root, vj::string);
    f.originalMeasurements = vj::requiredField(o, "originalMeasurements", root, vj::labs);
    f.rawMeasurements = vj::optionalField(o, "rawMeasurements", root, vj::labs);
    f.avgWindowSize = vj::requiredField(o, "avgWindowSize", root, vj::integer);
    f.desampleFactor = vj::requiredField(o, "desampleFactor", root, vj::number);
    f.useManualCurve = vj::requiredField(o, "useManualCurve", root, vj::boolean);
    f.usePerceptualRendering = vj::requiredField(o, "usePerceptualRendering", root, vj::boolean);
    f.useSCTV = vj::requiredField(o, "useSCTV", root, vj::boolean);
    f.manualCurve = vj::optionalField(o, "manualCurve", root, vj::numbers);
    f.correctionCurveArray = vj::optionalField(o, "correctionCurveArray", root, vj::numbers);
    f.smoothedMeasurements = vj::optionalField(o, "smoothedMeasurements", root, vj::labs);
    f.targetCIELab = vj::optionalField(o, "targetCIELab", root, vj::labs);
    f.iteration = vj::optionalField(o, "iteration", root, vj::integer);
    f.baseCorrectionCurve = vj::optionalField(o, "baseCorrectionCurve", root, vj::numbers);
    f.baseProcessName = vj::optionalField(o, "baseProcessName", root, vj::string);
    return f;
}

std::optional<std::string> VDNProcessFile::jsonData() const {
    Json o = Json::object();
    o["version"] = version;
    vj::putOptional(o, "createdISO8601", createdISO8601);
    vj::putOptional(o, "processName", processName);
    vj::putOptional(o, "printer", printer);
    vj::putOptional(o, "paper", paper);
    vj::putOptional(o, "notes", notes);
    vj::putOptional(o, "sourceFileName", sourceFileName);
    o["correctionCurveType"] = correctionCurveType;
    o["originalMeasurements"] = vj::labsJson(originalMeasurements);
    vj::putOptional(o, "rawMeasurements", rawMeasurements);
    o["avgWindowSize"] = avgWindowSize;
    o["desampleFactor"] = desampleFactor;
    o["useManualCurve"] = useManualCurve;
    o["usePerceptualRendering"] = usePerceptualRendering;
    o["useSCTV"] = useSCTV;
    vj::putOptional(o, "manualCurve", manualCurve);
    vj::putOptional(o, "correctionCurveArray", correctionCurveArray);
    vj::putOptional(o, "smoothedMeasurements", smoothedMeasurements);
    vj::putOptional(o, "targetCIELab", targetCIELab);
    vj::putOptional(o, "iteration", iteration);
    vj::putOptional(o, "baseCorrectionCurve", baseCorrectionCurve);
    vj::putOptional(o, "baseProcessName", baseProcessName);
    return vj::write(std::move(o));
}

}  // namespace palomir
