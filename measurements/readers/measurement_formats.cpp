/*
 * Builds a fixed table of measurement formats once and answers every question about formats from
 * it. A file's first line and name pick a row. That row's token later finds the row again, and the
 * row's factory builds the reader that readMeasurementFile parses and checks for refusals. Row
 * order matters, because the first matching test wins. The list of callers in a row decides both
 * who may read the format and which extensions that caller accepts.
 */
#include "measurements/readers/measurement_formats.h"

#include <algorithm>

#include "measurements/measurement_file.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/readers/cgats_cie_lab.h"
#include "measurements/readers/cmxf_measurement_file.h"
#include "measurements/readers/data_tool_cie_lab_file.h"
#include "measurements/readers/density_measurement_file.h"
#include "measurements/readers/plm_measurement_file.h"
#include "measurements/readers/qtr_stepwedge_tool_measurement_file.h"
#include "measurements/readers/spyder_print_measurement_file.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

namespace R = RegularExpressionChecks;

// Returns a copy of the lines, or an empty list when the file has no data, so the factories below
// need no check of their own.
std::vector<std::string> linesOf(const MeasurementFile& file) {
    return file.measurementData.value_or(std::vector<std::string>{});
}

// The factory for readers constructed from lines and a usage alone. Each instantiation has the
// signature that MeasurementFormat::make points to, so a row can name it directly.
template <class Reader>
std::shared_ptr<MeasurementData> make(const MeasurementFile& file, MeasurementDataUsage usage) {
    return std::make_shared<Reader>(linesOf(file), usage);
}

// A file held by a shared pointer lends a .ti3 reader its lines: thousands of rows are not copied.
template <>
std::shared_ptr<MeasurementData> make<ArgyllCIELab>(const MeasurementFile& file, MeasurementDataUsage usage) {
    // The lock gives null when no shared_ptr owns the file, for example one on the stack. The
    // lines are then copied instead.
    if (auto shared = file.weak_from_this().lock()) return std::make_shared<ArgyllCIELab>(std::move(shared), usage);
    return std::make_shared<ArgyllCIELab>(linesOf(file), usage);
}

// A separate factory because this reader takes a third argument from the file, which the template
// does not pass.
std::shared_ptr<MeasurementData> makeCgats(const MeasurementFile& file, MeasurementDataUsage usage) {
    return std::make_shared<CgatsCIELab>(linesOf(file), usage, file.spacedLines);
}

std::shared_ptr<MeasurementData> makeDataTool(const MeasurementFile& file, MeasurementDataUsage usage) {
    return std::make_shared<DataToolCIELabFile>(linesOf(file), usage, file.isCSV);
}

// A first line that passes any of the tests. The tests are a pack, not a pointer that may be
// null: with -fsanitize=undefined GCC no longer takes a function pointer's comparison with
// null as a constant expression, so the asan build would not compile.
template <bool (*first)(std::string_view), bool (*... more)(std::string_view)>
bool line(std::string_view firstLine, std::string_view) {
    // The fold over an empty pack is false, so line<R::name> runs one test, while line<R::cgats,
    // R::lgoRowLength> accepts a line that passes either. The unused name parameter is there to
    // match the sniff signature.
    return first(firstLine) || (more(firstLine) || ...);
}

// CxF goes by several extensions: .cmxf, .cxf and i1Profiler's .mxf. MXF is also a video
// container, so a file named .mxf is taken for CxF only when its text starts as XML.
bool cxfFile(std::string_view firstLine, std::string_view name) {
    // These two extensions decide on the name alone, so they match even with an empty first line.
    if (endsWithIgnoringAsciiCase(name, ".cmxf") || endsWithIgnoringAsciiCase(name, ".cxf")) return true;
    // On an empty line substr(0, 1) is empty rather than an error, so an .mxf file without text
    // does not match.
    return endsWithIgnoringAsciiCase(name, ".mxf") && firstLine.substr(0, 1) == "<";
}

using C = MeasurementCaller;
using Result = MeasurementResult;

// A format the processor alone reads, recognised by its first line; the rows below change
// what differs.
MeasurementFormat row(std::string token, std::vector<std::string> extensions,
                      bool (*sniff)(std::string_view, std::string_view),
                      std::shared_ptr<MeasurementData> (*make)(const MeasurementFile&, MeasurementDataUsage),
                      std::string description) {
    // Flags not set here keep their defaults of false, so a plain row is recognised by its first
    // line and loses its spaces on loading.
    MeasurementFormat format;
    format.token = std::move(token);
    format.extensions = std::move(extensions);
    format.sniff = sniff;
    format.make = make;
    // A row without a factory gets no callers at all. It is still recognised, which lets an alert
    // describe the file.
    if (make) format.readBy = {{C::processor}};
    format.description = std::move(description);
    return format;
}

std::vector<MeasurementFormat> makeTable() {
    const std::vector<std::string> text = {"txt"};
    const std::vector<std::string> textOrCsv = {"txt", "csv"};
    const MeasurementReadBy processor{C::processor};
    const MeasurementReadBy multiChannel{C::multiChannel};
    const MeasurementReadBy editor{C::componentEditor};

    // Rows in the order of the first-line tests; name-recognised rows are tried first.
    std::vector<MeasurementFormat> table;
    // The reference is good only until the next row is added, since growing the vector may move
    // its elements. Finish changing a row before adding another.
    auto& cgats =
        table.emplace_back(row("CGATS", textOrCsv, line<R::cgats, R::lgoRowLength>, makeCgats, "a CGATS file"));
    cgats.checksChart = cgats.readsTargets = true;
    cgats.readBy = {processor, multiChannel, editor};

    // Comes after CGATS, so a first line that passes both tests is taken as CGATS. Only the editor
    // reads this row.
    auto& spyderCgats = table.emplace_back(row("SpyderPrintCGATS", text, line<R::beginDataFormat>,
                                               make<SpyderPrintMeasurementFile>, "a SpyderPrint CGATS export"));
    spyderCgats.readBy = {editor};

    auto& ti3 = table.emplace_back(row("TI3", {"ti3"}, line<R::cti3>, make<ArgyllCIELab>, "an ArgyllCMS .ti3 file"));
    ti3.keepsSpaces = ti3.checksChart = ti3.readsTargets = true;
    ti3.readBy = {processor, multiChannel, editor};

    auto& dataTool =
        table.emplace_back(row("dataTool", textOrCsv, line<R::gray>, makeDataTool, "a tab-separated Lab list"));
    dataTool.readsTargets = true;
    dataTool.readBy = {processor, editor};

    // This row and the two after it have no factory: they are recognised but have no reader for
    // any caller.
    table.push_back(row("ColorMunki File", text, line<R::name>, nullptr, "a ColorMunki export"));
    table.push_back(row("QTR-Linearize-Data-out file", text, line<R::qtrLinearizeData>, nullptr,
                        "a QuadToneRIP Linearize Data output file"));
    table.push_back(row("QTR-Create-ICC File", text, line<R::qtrCreateICC>, nullptr, "a QuadToneRIP Create ICC file"));

    auto& spyder = table.emplace_back(row("SpyderPrint File", text, line<R::leadingNumber>,
                                          make<SpyderPrintMeasurementFile>, "a SpyderPrint export"));
    spyder.readBy = {processor, editor};

    table.push_back(
        row("miscWithHeader", text, line<R::lStar>, make<SpyderPrintMeasurementFile>, "a plain list of L* values"));

    auto& stepWedge =
        table.emplace_back(row("StepWedgeTool File", text, line<R::patch>, make<QTRStepwedgeToolMeasurementFile>,
                               "a QuadToneRIP Step Wedge Tool file"));
    // The same parsed file serves two needs: the processor takes the averaged values, the editor
    // every single reading.
    stepWedge.readBy = {processor, {C::componentEditor, Result::eachReading}};

    table.push_back(row("PLMCIELab", text, line<R::productHeader>, make<PLMMeasurementFile>, "a Palomir Lab file"));
    table.push_back(
        row("Density File", text, line<R::density>, make<DensityMeasurementFile>, "a file of density readings"));

    auto& cxf =
        table.emplace_back(row("CMXF", {"cmxf", "cxf", "mxf"}, cxfFile, make<CMXFMeasurementFile>, "a CxF file"));
    // byName makes this last row tried before all others and lets it match when there is no first
    // line.
    cxf.byName = cxf.keepsSpaces = true;
    return table;
}

}  // namespace

const MeasurementReadBy* MeasurementFormat::readingFor(MeasurementCaller caller) const {
    // A non-null answer therefore guarantees that make can be called, which readMeasurementFile
    // relies on.
    if (!make) return nullptr;
    for (const auto& entry : readBy)
        if (entry.caller == caller) return &entry;
    return nullptr;
}

const std::vector<MeasurementFormat>& measurementFormats() {
    // Built on the first call and never changed, so pointers to its rows stay valid for callers to
    // keep.
    static const std::vector<MeasurementFormat> table = makeTable();
    return table;
}

const MeasurementFormat* recognisedMeasurementFormat(const std::optional<std::string>& firstLine,
                                                     const std::optional<std::string>& fileName) {
    // A missing first line becomes an empty view so that the name tests can still run. The
    // first-line tests are skipped in that case.
    const std::string_view line = firstLine ? std::string_view(*firstLine) : std::string_view();
    if (fileName)
        for (const auto& format : measurementFormats())
            if (format.byName && format.sniff(line, *fileName)) return &format;
    if (!firstLine) return nullptr;
    for (const auto& format : measurementFormats())
        if (!format.byName && format.sniff(line, fileName.value_or(""))) return &format;
    return nullptr;
}

// Compares the token exactly, including case, and gives null for an unknown one.
const MeasurementFormat* measurementFormatNamed(std::string_view token) {
    for (const auto& format : measurementFormats())
        if (format.token == token) return &format;
    return nullptr;
}

// For the processor this gives txt, csv, ti3, cmxf, cxf, mxf; for the editor txt, csv, ti3. Later
// rows that repeat txt add nothing.
std::vector<std::string> measurementFileExtensions(MeasurementCaller caller) {
    std::vector<std::string> extensions;
    for (const auto& format : measurementFormats()) {
        if (!format.readingFor(caller)) continue;
        for (const auto& extension : format.extensions)
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                extensions.push_back(extension);
    }
    return extensions;
}

bool isMeasurementFileExtension(std::string_view extension, MeasurementCaller caller) {
    const auto extensions = measurementFileExtensions(caller);
    return std::find(extensions.begin(), extensions.end(), asciiLowerCased(extension)) != extensions.end();
}

// Looks at the extension alone, before any format is known, and for all callers alike: ti3, cmxf,
// cxf and mxf give true.
bool measurementExtensionKeepsSpaces(std::string_view extension) {
    const std::string lower = asciiLowerCased(extension);
    for (const auto& format : measurementFormats())
        if (format.keepsSpaces &&
            std::find(format.extensions.begin(), format.extensions.end(), lower) != format.extensions.end())
            return true;
    return false;
}

std::optional<CallerReading> readMeasurementFile(const MeasurementFile& file, MeasurementCaller caller,
                                                 MeasurementDataUsage usage,
                                                 const std::function<void(const std::string& token)>& unreadable) {
    // Checked first, because linesOf would turn missing data into an empty list and hide the
    // failed read.
    if (!file.measurementData) {
        presentMeasurementRefusal("The file could not be read.");
        return std::nullopt;
    }
    const std::string token = file.formatIdentifier();
    const MeasurementFormat* format = measurementFormatNamed(token);
    if (!format) return std::nullopt;  // formatIdentifier has said why
    const MeasurementReadBy* reading = format->readingFor(caller);
    if (!reading) {
        if (unreadable) unreadable(token);
        return std::nullopt;
    }
    // make is not null here, since readingFor found an entry.
    std::shared_ptr<MeasurementData> reader = format->make(file, usage);
    // The reader must also derive from MeasurementParser, or the cast throws std::bad_cast.
    // Parsing has to come before the lists and the refusal are looked at.
    dynamic_cast<MeasurementParser&>(*reader).parse();
    const auto& result =
        reading->result == MeasurementResult::eachReading ? reader->measuredLab : reader->averagedMeasurements;
    // A refusal set by parsing is kept, as it is more specific. Emptiness is judged on the list
    // this caller takes, not on both.
    if (!reader->refusal && result.empty()) reader->refusal = "The file holds no readings.";
    if (reader->refusal) {
        presentMeasurementRefusal(*reader->refusal);
        return std::nullopt;
    }
    // The readings are copied into the result, so they do not depend on the reader's own list.
    return CallerReading{reader, result};
}

std::string unreadableFormatSentence(std::string_view token, std::string_view reader) {
    const MeasurementFormat* format = measurementFormatNamed(token);
    // An unknown token still gives a full sentence: "xyz" becomes "This file is in the “xyz”
    // format, which ...".
    const std::string description =
        format ? format->description : "in the \u201C" + std::string(token) + "\u201D format";
    return "This file is " + description + ", which " + std::string(reader) + " can't read.";
}

}  // namespace palomir
