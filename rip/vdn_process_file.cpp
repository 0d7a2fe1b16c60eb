/*
 * Converts a single-channel linearization from its in-memory model to the JSON text of a process
 * file, and reads that text back into a record. A record is built either from the model, which
 * stamps it with version 2 and the current time, or by decode from bytes; jsonData writes it out
 * again. The key names are spelled once in decode and once in jsonData, and both lists have to
 * agree on spelling and on which fields are optional, or a saved file would not read back the
 * same.
 */
#include "rip/vdn_process_file.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "rip/varnel_json.h"

namespace palomir {

namespace jr = json_reader;
namespace vj = varnel_json;

// The given name serves as both process name and source file name. It is copied for the first and
// moved into the second, and since members are initialised in declaration order, processName has
// to be declared before sourceFileName. Missing original measurements become an empty list because
// that field is not optional in the file, while raw ones may stay absent. Printer, paper and notes
// are not set from the model.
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

// Braced values are matched by position, so this list has to follow the order in which ModelFields
// declares its members; swapped flags of the same type would still compile. No clock is passed, so
// the default one supplies the creation time.
VDNProcessFile::VDNProcessFile(const SingleChannelLinearizationModel& m, std::string processName)
    : VDNProcessFile(ModelFields{m.correctionCurveType, m.correctionCurve, m.baseCorrectionCurve, m.baseCorrectionName,
                                 m.iteration, m.originalMeasurements, m.rawMeasurements, m.smoothedMeasurements,
                                 m.targetCIELab, m.avgWindowSize, m.desampleFactor, m.manualCurve, m.useManualCurve,
                                 m.usePerceptualRendering, m.useSCTV},
                     std::move(processName)) {}

// vdnFileSizeLimit bounds what is read, so an oversized file does not reach the parser.
VDNProcessFile VDNProcessFile::read(const std::filesystem::path& file) {
    return decode(readFile(file, vdnFileSizeLimit));
}

VDNProcessFile VDNProcessFile::decode(std::string_view bytes) {
    const jr::Value o = jr::parseObject(bytes);
    const std::string_view root;
    VDNProcessFile f;
    // Kept as found: 2 is only what new records get, so writing a decoded file back does not
    // change its version.
    f.version = jr::requiredField(o, "version", root, jr::integer);
    f.createdISO8601 = jr::optionalField(o, "createdISO8601", root, jr::string);
    f.processName = jr::optionalField(o, "processName", root, jr::string);
    f.printer = jr::optionalField(o, "printer", root, jr::string);
    f.paper = jr::optionalField(o, "paper", root, jr::string);
    f.notes = jr::optionalField(o, "notes", root, jr::string);
    f.sourceFileName = jr::optionalField(o, "sourceFileName", root, jr::string);
    f.correctionCurveType = jr::requiredField(o, "correctionCurveType", root, jr::string);
    f.originalMeasurements = jr::requiredField(o, "originalMeasurements", root, vj::labs);
    f.rawMeasurements = jr::optionalField(o, "rawMeasurements", root, vj::labs);
    f.avgWindowSize = jr::requiredField(o, "avgWindowSize", root, jr::integer);
    f.desampleFactor = jr::requiredField(o, "desampleFactor", root, jr::number);
    f.useManualCurve = jr::requiredField(o, "useManualCurve", root, jr::boolean);
    f.usePerceptualRendering = jr::requiredField(o, "usePerceptualRendering", root, jr::boolean);
    f.useSCTV = jr::requiredField(o, "useSCTV", root, jr::boolean);
    f.manualCurve = jr::optionalField(o, "manualCurve", root, jr::numbers);
    f.correctionCurveArray = jr::optionalField(o, "correctionCurveArray", root, jr::numbers);
    f.smoothedMeasurements = jr::optionalField(o, "smoothedMeasurements", root, vj::labs);
    f.targetCIELab = jr::optionalField(o, "targetCIELab", root, vj::labs);
    f.iteration = jr::optionalField(o, "iteration", root, jr::integer);
    f.baseCorrectionCurve = jr::optionalField(o, "baseCorrectionCurve", root, jr::numbers);
    f.baseProcessName = jr::optionalField(o, "baseProcessName", root, jr::string);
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
    // Written without a test, unlike the raw list below: an empty list still has to appear, since
    // decode requires the key.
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
