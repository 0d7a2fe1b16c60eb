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

std::vector<std::string> linesOf(const MeasurementFile& file) {
    return file.measurementData.value_or(std::vector<std::string>{});
}

template <class Reader>
std::shared_ptr<MeasurementData> make(const MeasurementFile& file, MeasurementDataUsage usage) {
    return std::make_shared<Reader>(linesOf(file), usage);
}

std::shared_ptr<MeasurementData> makeDataTool(const MeasurementFile& file, MeasurementDataUsage usage) {
    return std::make_shared<DataToolCIELabFile>(linesOf(file), usage, file.isCSV);
}

template <bool (*first)(std::string_view), bool (*second)(std::string_view) = nullptr>
bool line(std::string_view firstLine, std::string_view) {
    if constexpr (second != nullptr)
        return first(firstLine) || second(firstLine);
    else
        return first(firstLine);
}

bool cxfName(std::string_view, std::string_view name) { return endsWithIgnoringAsciiCase(name, ".cmxf"); }

using C = MeasurementCaller;
using Result = MeasurementResult;

std::vector<MeasurementFormat> makeTable() {
    const std::vector<std::string> text = {"txt"};
    const std::vector<std::string> textOrCsv = {"txt", "csv"};
    const MeasurementReadBy processor{C::processor};
    const MeasurementReadBy editor{C::componentEditor};
    // Rows in the order of the first-line tests; the name-recognised CxF row is tried first
    // whatever its place.
    return {
        {textOrCsv,
         line<R::cgats, R::lgoRowLength>,
         false,
         "CGATS",
         make<CgatsCIELab>,
         false,
         true,
         true,
         {processor, {C::multiChannel}, editor},
         "a CGATS file"},
        {text,
         line<R::beginDataFormat>,
         false,
         "SpyderPrintCGATS",
         make<SpyderPrintMeasurementFile>,
         false,
         false,
         false,
         {editor},
         "a SpyderPrint CGATS export"},
        {{"ti3"},
         line<R::cti3>,
         false,
         "TI3",
         make<ArgyllCIELab>,
         true,
         true,
         true,
         {processor, {C::multiChannel}, editor},
         "an ArgyllCMS .ti3 file"},
        {textOrCsv,
         line<R::gray>,
         false,
         "dataTool",
         makeDataTool,
         false,
         false,
         true,
         {processor, editor},
         "a tab-separated Lab list"},
        {text, line<R::name>, false, "ColorMunki File", nullptr, false, false, false, {}, "a ColorMunki export"},
        {text,
         line<R::qtrLinearizeData>,
         false,
         "QTR-Linearize-Data-out file",
         nullptr,
         false,
         false,
         false,
         {},
         "a QuadToneRIP Linearize Data output file"},
        {text,
         line<R::qtrCreateICC>,
         false,
         "QTR-Create-ICC File",
         nullptr,
         false,
         false,
         false,
         {},
         "a QuadToneRIP Create ICC file"},
        {text,
         line<R::leadingNumber>,
         false,
         "SpyderPrint File",
         make<SpyderPrintMeasurementFile>,
         false,
         false,
         false,
         {processor, editor},
         "a SpyderPrint export"},
        {text,
         line<R::lStar>,
         false,
         "miscWithHeader",
         make<SpyderPrintMeasurementFile>,
         false,
         false,
         false,
         {processor},
         "a plain list of L* values"},
        {text,
         line<R::patch>,
         false,
         "StepWedgeTool File",
         make<QTRStepwedgeToolMeasurementFile>,
         false,
         false,
         false,
         {processor, {C::componentEditor, Result::eachReading}},
         "a QuadToneRIP Step Wedge Tool file"},
        {text,
         line<R::productHeader>,
         false,
         "PLMCIELab",
         make<PLMMeasurementFile>,
         false,
         false,
         false,
         {processor},
         "a Palomir Lab file"},
        {text,
         line<R::density>,
         false,
         "Density File",
         make<DensityMeasurementFile>,
         false,
         false,
         false,
         {processor},
         "a file of density readings"},
        {{"cmxf"}, cxfName, true, "CMXF", make<CMXFMeasurementFile>, true, false, false, {processor}, "a .cmxf file"},
    };
}

}  // namespace

const MeasurementReadBy* MeasurementFormat::readingFor(MeasurementCaller caller) const {
    if (!make) return nullptr;
    for (const auto& entry : readBy)
        if (entry.caller == caller) return &entry;
    return nullptr;
}

const std::vector<MeasurementFormat>& measurementFormats() {
    static const std::vector<MeasurementFormat> table = makeTable();
    return table;
}

const MeasurementFormat* recognisedMeasurementFormat(const std::optional<std::string>& firstLine,
                                                     const std::optional<std::string>& fileName) {
    const std::string_view line = firstLine ? std::string_view(*firstLine) : std::string_view();
    if (fileName)
        for (const auto& format : measurementFormats())
            if (format.byName && format.sniff(line, *fileName)) return &format;
    if (!firstLine) return nullptr;
    for (const auto& format : measurementFormats())
        if (!format.byName && format.sniff(line, fileName.value_or(""))) return &format;
    return nullptr;
}

const MeasurementFormat* measurementFormatNamed(std::string_view token) {
    for (const auto& format : measurementFormats())
        if (format.token == token) return &format;
    return nullptr;
}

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

bool measurementExtensionKeepsSpaces(std::string_view extension) {
    const std::string lower = asciiLowerCased(extension);
    for (const auto& format : measurementFormats())
        if (format.keepsSpaces &&
            std::find(format.extensions.begin(), format.extensions.end(), lower) != format.extensions.end())
            return true;
    return false;
}

std::string unreadableFormatSentence(std::string_view token, std::string_view reader) {
    const MeasurementFormat* format = measurementFormatNamed(token);
    const std::string description =
        format ? format->description : "in the \u201C" + std::string(token) + "\u201D format";
    return "This file is " + description + ", which " + std::string(reader) + " can't read.";
}

}  // namespace palomir
