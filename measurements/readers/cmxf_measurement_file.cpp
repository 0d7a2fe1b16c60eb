/*
 * Reads the spectra of a CxF colour file and turns them into Lab readings ordered by chart
 * position. parseDocument feeds the XML to Expat, whose callbacks fill a CMXFParserDelegate: a
 * start tag sets the current state, text gathers, and an end tag turns it into values or a
 * finished patch. parse then picks one measurement condition, refuses the file if a chosen
 * spectrum is unreadable, sorts the patches and converts each one, resampling where the measuring
 * setup names a step other than 10 nm. The readings end up in measuredLab, from which the located
 * samples and averaged values are derived last.
 */
#include "measurements/readers/cmxf_measurement_file.h"

#include <expat.h>
#include <algorithm>
#include <optional>

#include "core/colour/colour_conversions.h"
#include "core/colour/spectrum_to_xyz.h"
#include "measurements/readers/cgats_text.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

// CxF names a measuring setup (its instrument, geometry and wavelength range) with this one
// word, both as the element that describes it and as the attribute by which a spectrum
// refers to it.
constexpr std::string_view setupName = "ColorSpecification";

using namespace measurement_text;

// The order is the preference: parse takes the first of these that any object has. It also takes
// the first two characters as the short name of the condition, so a new entry must begin with it.
const std::vector<std::string> CMXFMeasurementFile::measurementConditions = {"M0_Measurement", "M1_Measurement",
                                                                             "M2_Measurement"};

namespace {

// Collects the measured objects while Expat walks the document. Element names are
// compared without any namespace prefix; attribute names exactly as written.
class CMXFParserDelegate {
public:
    std::vector<CMXFMeasurementFile::CMXFPatch> patches;
    // Unset for an object without an ObjectType attribute, which is then not kept.
    std::optional<std::string> currentObjectType;
    int64_t currentRow = 0;
    int64_t currentColumn = 0;
    // 380 nm stands when a spectrum has no StartWL or one that does not read.
    int64_t currentStartWL = 380;
    std::vector<double> currentReflectance;
    bool isInsideReflectanceSpectrum = false;
    // Expat may deliver the text of one element in several pieces, even cutting through a number,
    // so it is gathered here and read only at the end tag.
    std::string reflectanceText;
    bool isInsideLocationTag = false;
    bool isInsideObject = false;
    std::string currentName;
    std::string currentSetupId;
    // Unset while every value reads, empty when the spectrum held no values, otherwise the start
    // of the first piece that is not a number.
    std::optional<std::string> currentUnreadable;
    std::string rootName;
    std::optional<std::string> setupBlockId;  // while inside a measuring setup's element
    // Steps in nm by setup Id. They are looked up only after the whole document is read, so a
    // setup may stand before or after the objects that refer to it.
    std::map<std::string, double> incrementBySetup;

    // "cc:Object" gives "Object", so a file may use whichever prefix it likes.
    static std::string_view localName(const XML_Char* name) {
        std::string_view n(name);
        auto colon = n.rfind(':');
        return colon == std::string_view::npos ? n : n.substr(colon + 1);
    }

    // Expat passes names and values alternately, ending with a null. The returned pointer belongs
    // to Expat and holds only during the callback, so callers copy what they keep.
    static const XML_Char* attribute(const XML_Char** attributes, std::string_view key) {
        for (size_t i = 0; attributes && attributes[i]; i += 2)
            if (key == attributes[i]) return attributes[i + 1];
        return nullptr;
    }

    void didStartElement(const XML_Char* rawName, const XML_Char** attributes) {
        auto name = localName(rawName);
        if (rootName.empty()) rootName = std::string(name);
        if (name == "Object") {
            isInsideObject = true;
            const XML_Char* type = attribute(attributes, "ObjectType");
            currentObjectType = type ? std::optional<std::string>(type) : std::nullopt;
            const XML_Char* objectName = attribute(attributes, "Name");
            currentName = objectName ? objectName : "";
            // Everything an object may leave out is reset here; otherwise it would take over the
            // position, start or setup of the object before it.
            currentRow = 0;
            currentColumn = 0;
            currentStartWL = 380;
            currentReflectance.clear();
            currentSetupId.clear();
            currentUnreadable.reset();
        } else if (name == setupName) {
            const XML_Char* id = attribute(attributes, "Id");
            // Having a value, even an empty one, is what marks being inside a setup, so a setup
            // without an Id still lets its WavelengthRange be read.
            setupBlockId = id ? std::string(id) : std::string();
        } else if (name == "WavelengthRange" && setupBlockId) {
            // A step that does not read or is not above zero is left out, and parse then treats
            // the spectrum as having 10 nm steps.
            if (const XML_Char* increment = attribute(attributes, "Increment"))
                if (auto value = readNumber(increment); value && *value > 0) incrementBySetup[*setupBlockId] = *value;
        } else if (name == "ReflectanceSpectrum") {
            isInsideReflectanceSpectrum = true;
            reflectanceText.clear();
            if (const XML_Char* setup = attribute(attributes, setupName)) currentSetupId = setup;
            if (const XML_Char* start = attribute(attributes, "StartWL"))
                if (auto value = readInteger(start)) currentStartWL = *value;
        } else if (name == "TagCollection") {
            const XML_Char* collection = attribute(attributes, "Name");
            // Only tags inside the Location collection give a position, so a Row or Column tag of
            // another collection has no effect.
            if (collection && std::string_view(collection) == "Location") isInsideLocationTag = true;
        } else if (name == "Tag" && isInsideLocationTag) {
            const XML_Char* tagName = attribute(attributes, "Name");
            const XML_Char* tagValue = attribute(attributes, "Value");
            std::string_view tag = tagName ? tagName : "";
            // A value that does not read as an integer leaves the row or column as it was, which
            // is 0 unless an earlier tag set it.
            auto value = readInteger(tagValue ? tagValue : "");
            if (tag == "Column" && value) currentColumn = *value;
            if (tag == "Row" && value) currentRow = *value;
        }
    }

    void foundCharacters(const XML_Char* text, int length) {
        // The text is not null-terminated, so its length must be passed along.
        if (isInsideReflectanceSpectrum) reflectanceText.append(text, size_t(length));
    }

    void didEndElement(const XML_Char* rawName) {
        auto name = localName(rawName);
        if (name == "ReflectanceSpectrum") {
            isInsideReflectanceSpectrum = false;
            // Values are separated by any run of white space, so a spectrum laid out
            // over several lines or with tabs keeps every value at its wavelength.
            currentReflectance.clear();
            currentUnreadable.reset();
            auto text = trimWhiteSpaceAndNewlines(reflectanceText);
            size_t i = 0;
            while (i < text.size()) {
                while (i < text.size() && isBlankByte(text[i])) ++i;
                size_t start = i;
                while (i < text.size() && !isBlankByte(text[i])) ++i;
                if (i == start) continue;
                const auto piece = text.substr(start, i - start);
                // A piece that does not read is left out, which shifts the values after it. That
                // never reaches a colour, because parse refuses the file when such a spectrum is
                // among the chosen ones.
                if (auto value = readNumber(piece))
                    currentReflectance.push_back(*value);
                else if (!currentUnreadable)
                    currentUnreadable = std::string(piece.substr(0, 40));
            }
            // A spectrum with no values at all (an entity that never arrived) is as unreadable.
            if (currentReflectance.empty() && !currentUnreadable) currentUnreadable = "";
            reflectanceText.clear();
        } else if (name == "TagCollection") {
            isInsideLocationTag = false;
        } else if (name == setupName) {
            setupBlockId.reset();
        } else if (name == "Object") {
            // Kept when it carries a spectrum at all, readable or not: a bad one refuses the
            // file if its condition is the one read.
            if (isInsideObject && currentObjectType && (!currentReflectance.empty() || currentUnreadable))
                patches.push_back({*currentObjectType, currentRow, currentColumn, currentStartWL, currentReflectance,
                                   currentName, currentSetupId, currentUnreadable});
            isInsideObject = false;
            currentObjectType.reset();
        }
    }

private:
    static bool isBlankByte(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
};

}  // namespace

// After an error the patches gathered up to that point are still handed over, so a caller must
// look at `error` before using them.
CMXFMeasurementFile::Document CMXFMeasurementFile::parseDocument(const std::string& xml) {
    CMXFParserDelegate delegate;
    Document document;
    // The text was decoded before it got here and is handed over as UTF-8 whatever the
    // declaration says. No external-entity handler is installed and parameter entities
    // stay off, so nothing outside the document is ever loaded.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        document.error = "The CxF file could not be read: no memory for its XML.";
        return document;
    }
    // Expat's callbacks are plain functions, so the lambdas capture nothing and get the delegate
    // back through this pointer. The delegate must live until the parser is freed.
    XML_SetUserData(parser, &delegate);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            static_cast<CMXFParserDelegate*>(data)->didStartElement(name, attributes);
        },
        [](void* data, const XML_Char* name) { static_cast<CMXFParserDelegate*>(data)->didEndElement(name); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<CMXFParserDelegate*>(data)->foundCharacters(text, length);
    });
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // Fed in pieces so the length fits Expat's int; the first error ends the parse.
    constexpr size_t chunk = 1 << 20;
    size_t offset = 0;
    bool ok = true;
    while (ok && offset < xml.size()) {
        // A text of 2.5 MiB goes in as pieces of 1, 1 and 0.5 MiB; a piece may end in the middle
        // of a tag, which Expat carries over to the next call.
        size_t length = std::min(chunk, xml.size() - offset);
        ok = XML_Parse(parser, xml.data() + offset, int(length), 0) == XML_STATUS_OK;
        offset += length;
    }
    // The empty last call tells Expat that the document is over. Elements still open, or a text
    // with no element at all, are reported only here.
    if (ok) ok = XML_Parse(parser, "", 0, 1) == XML_STATUS_OK;
    if (!ok) {
        document.error = "The CxF file is damaged or cut short: line " +
                         std::to_string(XML_GetCurrentLineNumber(parser)) + " has " +
                         std::string(XML_ErrorString(XML_GetErrorCode(parser))) + ".";
    }
    // Freed only after the error sentence is built, since the line number and error code are read
    // from the parser.
    XML_ParserFree(parser);
    document.patches = std::move(delegate.patches);
    document.rootName = std::move(delegate.rootName);
    document.incrementBySetup = std::move(delegate.incrementBySetup);
    return document;
}

void CMXFMeasurementFile::parse() {
    std::string xml;
    if (rawData) {
        for (size_t i = 0; i < rawData->size(); ++i) {
            // The line breaks are put back so that the line number in an error sentence matches
            // the line in the file.
            if (i) xml.push_back('\n');
            xml += (*rawData)[i];
        }
    }
    auto document = parseDocument(xml);
    if (document.rootName.empty() && !document.error) document.error = "The file holds no XML.";
    if (document.error) return refuse(*document.error);
    if (document.rootName != "CxF")
        return refuse("The file is XML but not a CxF colour file: its first element is \u201C" +
                      document.rootName.substr(0, 40) + "\u201D.");

    std::vector<CMXFPatch> chosen;
    std::string condition;
    for (const auto& candidate : measurementConditions) {
        // Only one condition is ever used, so M0 and M1 readings of the same patch are not mixed.
        for (const auto& p : document.patches)
            if (p.objectType == candidate) chosen.push_back(p);
        if (!chosen.empty()) {
            condition = candidate;
            break;
        }
    }
    if (chosen.empty()) return refuse("The file holds no spectra measured as M0, M1 or M2.");
    // Only the chosen condition is checked here: an unreadable M2 spectrum does not refuse a file
    // that is read as M0.
    for (const auto& p : chosen) {
        if (!p.unreadable) continue;
        if (p.unreadable->empty()) return refuse("The spectrum of object \u201C" + p.name + "\u201D holds no values.");
        return refuse("The spectrum of object \u201C" + p.name + "\u201D holds \u201C" + *p.unreadable +
                      "\u201D, which is not a number.");
    }
    // Orders by row, then column, whatever order the objects have in the file. Patches at the same
    // position keep their document order.
    std::stable_sort(chosen.begin(), chosen.end(), [](const CMXFPatch& x, const CMXFPatch& y) {
        if (x.row != y.row) return x.row < y.row;
        return x.column < y.column;
    });
    measuredLab.reserve(chosen.size());
    for (const auto& p : chosen) {
        // startWL is a 64-bit value from the file; clamping it first keeps the conversion to int
        // within range.
        int start = p.startWL < -100000 ? -100000 : p.startWL > 100000 ? 100000 : int(p.startWL);
        const auto increment = document.incrementBySetup.find(p.setupId);
        // A spectrum whose setup is unknown or gives no step takes the direct path below, which
        // reads its values as 10 nm apart.
        if (increment != document.incrementBySetup.end() && increment->second != 10) {
            // Spectra at another step are resampled, never read as if at 10 nm.
            std::vector<double> wavelengths;
            // With a start of 400 and a step of 20 the values lie at 400, 420, 440 nm and so on.
            for (size_t i = 0; i < p.reflectance.size(); ++i)
                wavelengths.push_back(double(start) + increment->second * double(i));
            measuredLab.push_back(cgats::labOfSpectrum(wavelengths, p.reflectance));
            continue;
        }
        auto xyz = spectrumToXYZ(p.reflectance, start);
        measuredLab.push_back(xyzToLabD50(xyz.x, xyz.y, xyz.z));
    }
    // "M0_Measurement" becomes "M0".
    measurementCondition = condition.substr(0, 2);
    writeMeasurementLog("CMXF: Parsed " + std::to_string(measuredLab.size()) + " patches from " + condition +
                        " condition");
    // From here on measuredLab must be complete and in its sorted order, as the steps that follow
    // build on it.
    allLocatedSamples = locatedSamples(measuredLab);
    if (usage == MeasurementDataUsage::Correction || usage == MeasurementDataUsage::VarnelDN86x3)
        averageReplicates();
    else
        averagedMeasurements = measuredLab;
}

}  // namespace palomir
