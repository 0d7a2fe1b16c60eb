/*
 * Reads and writes a printer profile held as JSON, accepting more than one layout of the same
 * data. Decoding takes the fields as they stand, then fills gaps: top-level values missing from
 * the file are taken from the linearization object, and quad curves are built from the gray input
 * when the file has none. Later steps rest on earlier ones, so their order matters. Writing puts
 * out the filled-in values beside the nested objects they came from. A type mismatch is reported
 * with the path of the member being read.
 */
#include "rip/varnel_chrome_profile.h"

#include <algorithm>

#include "core/quad/ink_code_words.h"
#include "core/quad/quad_data_file.h"
#include "rip/varnel_json.h"

namespace palomir {

namespace jr = json_reader;
namespace vj = varnel_json;

namespace {

// The number of entries a curve must have to enter a derived quad set, and the length of the zero
// curve given to an unused ink.
constexpr size_t kCurveLength = 256;

// The 17 ink codes in byte order: the candidates when the head names none.
const std::vector<std::string>& sortedInkCodes() {
    static const std::vector<std::string> codes = {"B",  "C", "DY", "GL", "GR", "K", "LC", "LK", "LLK",
                                                   "LM", "M", "MK", "OR", "PK", "R", "V",  "Y"};
    return codes;
}

// The path is passed on to each field so that a decoding error can name its place in the document;
// the decoders below do the same.
VarnelChromeProfile::VCPDevice decodeDevice(const jr::Value& value, std::string_view path) {
    const jr::Value& o = jr::object(value, path);
    VarnelChromeProfile::VCPDevice d;
    d.driver = jr::optionalField(o, "driver", path, jr::string);
    d.channels = jr::optionalField(o, "channels", path, jr::integer);
    d.inks = jr::optionalField(o, "inks", path, jr::strings);
    return d;
}

VarnelChromeProfile::VCPPrint decodePrint(const jr::Value& value, std::string_view path) {
    const jr::Value& o = jr::object(value, path);
    VarnelChromeProfile::VCPPrint p;
    p.resolution = jr::optionalField(o, "resolution", path, jr::string);
    p.bits = jr::optionalField(o, "bits", path, jr::integer);
    p.inkType = jr::optionalField(o, "inkType", path, jr::integer);
    p.dropSizes = jr::optionalField(o, "dropSizes", path, jr::string);
    p.dither = jr::optionalField(o, "dither", path, jr::string);
    p.direction = jr::optionalField(o, "direction", path, jr::string);
    p.passes = jr::optionalField(o, "passes", path, jr::integer);
    return p;
}

VarnelChromeProfile::VCPLinearization decodeLinearization(const jr::Value& value, std::string_view path) {
    const jr::Value& o = jr::object(value, path);
    VarnelChromeProfile::VCPLinearization l;
    l.iteration = jr::optionalField(o, "iteration", path, jr::integer);
    l.correction = jr::optionalField(o, "correction", path, jr::numbers);
    l.correctionType = jr::optionalField(o, "correctionType", path, jr::string);
    l.measured = jr::optionalField(o, "measured", path, vj::labs);
    l.target = jr::optionalField(o, "target", path, vj::labs);
    return l;
}

// Builds a two-level map from input name to ink name to curve. The path grows with each level, so
// a bad number is traced to its own input and ink. Curve lengths are not checked here;
// quadCurvesFromGrayInputs does that for the curves it uses.
std::map<std::string, InkCurves> decodeInputs(const jr::Value& value, std::string_view path) {
    std::map<std::string, InkCurves> inputs;
    for (const auto& [inputName, inks] : jr::object(value, path).items()) {
        const std::string inputPath = jr::memberPath(path, inputName);
        InkCurves curves;
        for (const auto& [ink, curve] : jr::object(inks, inputPath).items())
            curves.emplace(ink, jr::numbers(curve, jr::memberPath(inputPath, ink)));
        inputs.emplace(inputName, std::move(curves));
    }
    return inputs;
}

VarnelChromeProfile::VCPChannel decodeChannel(const jr::Value& value, std::string_view path) {
    // A channel may be a bare string naming the ink: "K" gives ink "K" with no density. The object
    // form must have an ink, while its density may be left out.
    if (value.is_string()) return {value.get<std::string>(), std::nullopt};
    const jr::Value& o = jr::object(value, path);
    VarnelChromeProfile::VCPChannel channel;
    channel.ink = jr::requiredField(o, "ink", path, jr::string);
    channel.density = jr::optionalField(o, "density", path, jr::number);
    return channel;
}

std::map<std::string, VarnelChromeProfile::VCPChannel> decodeChannels(const jr::Value& value, std::string_view path) {
    std::map<std::string, VarnelChromeProfile::VCPChannel> channels;
    for (const auto& [slot, channel] : jr::object(value, path).items())
        channels.emplace(slot, decodeChannel(channel, jr::memberPath(path, slot)));
    return channels;
}

VarnelChromeProfile::Kind decodeKind(const jr::Value& value, std::string_view path) {
    std::string text = jr::string(value, path);
    auto kind = VarnelChromeProfile::kindFromText(text);
    // A kind that is present but unknown stops the decoding; it does not fall back to the kind
    // worked out from the curves, which serves files that leave the field out.
    if (!kind)
        throw DecodingError::dataCorrupted(std::string(path),
                                           "Cannot initialize Kind from invalid String value " + text);
    return *kind;
}

}  // namespace

std::string_view VarnelChromeProfile::kindText(Kind kind) { return kind == Kind::quad ? "quad" : "correction"; }

// The match is exact, so "Quad" with a capital gives nothing. The texts must stay the same as
// those kindText writes, or a saved profile could not be read back.
std::optional<VarnelChromeProfile::Kind> VarnelChromeProfile::kindFromText(std::string_view text) {
    if (text == "quad") return Kind::quad;
    if (text == "correction") return Kind::correction;
    return std::nullopt;
}

// Works in two passes: every field is read first, then defaults and derived values are filled in,
// since a default may depend on a field read later. For example, the soft-proof values may come
// from the linearization.
VarnelChromeProfile VarnelChromeProfile::decode(std::string_view bytes) {
    const jr::Value o = jr::parseObject(bytes);
    VarnelChromeProfile p;
    const std::string_view root;
    // This field and the last three reads go into locals because their members are not optional,
    // and the fallbacks below need to know whether the file had them.
    auto version = jr::optionalField(o, "version", root, jr::integer);
    p.curveName = jr::optionalField(o, "curveName", root, jr::string);
    p.createdISO8601 = jr::optionalField(o, "createdISO8601", root, jr::string);
    p.printer = jr::optionalField(o, "printer", root, jr::string);
    p.paper = jr::optionalField(o, "paper", root, jr::string);
    p.notes = jr::optionalField(o, "notes", root, jr::string);
    p.quadCurves = jr::optionalField(o, "quadCurves", root, jr::numberRows);
    p.inkList = jr::optionalField(o, "inkList", root, jr::strings);
    p.correctionCurve = jr::optionalField(o, "correctionCurve", root, jr::numbers);
    p.correctionCurveType = jr::optionalField(o, "correctionCurveType", root, jr::string);
    p.measuredLab = jr::optionalField(o, "measuredLab", root, vj::labs);
    p.format = jr::optionalField(o, "format", root, jr::string);
    p.name = jr::optionalField(o, "name", root, jr::string);
    p.mode = jr::optionalField(o, "mode", root, jr::string);
    p.device = jr::optionalField(o, "device", root, decodeDevice);
    p.print = jr::optionalField(o, "print", root, decodePrint);
    p.inputs = jr::optionalField(o, "inputs", root, decodeInputs);
    p.channels = jr::optionalField(o, "channels", root, decodeChannels);
    p.linearization = jr::optionalField(o, "linearization", root, decodeLinearization);
    p.generator = jr::optionalField(o, "generator", root, jr::string);
    auto profileName = jr::optionalField(o, "profileName", root, jr::string);
    auto kind = jr::optionalField(o, "kind", root, decodeKind);
    auto softProofLab = jr::optionalField(o, "softProofLab", root, vj::labs);

    p.version = version.value_or(1);
    // The older-or-newer question is settled by presence: profileName wins, then name, and with
    // neither the profile name is empty.
    p.profileName = profileName ? *profileName : p.name.value_or(std::string());
    // Without a stated kind, a file with neither quad curves nor inputs is a correction; either
    // one makes it quad. Inputs count whatever the mode, and even if no quad curves can be derived
    // from them below.
    p.kind = kind ? *kind : ((!p.quadCurves && !p.inputs) ? Kind::correction : Kind::quad);
    // A softProofLab in the file wins over the linearization target even when its list is empty.
    if (softProofLab)
        p.softProofLab = std::move(*softProofLab);
    else if (p.linearization && p.linearization->target)
        p.softProofLab = *p.linearization->target;
    if (p.linearization) {
        // Values at the top level take precedence; the linearization fills just the gaps, one
        // field at a time, so a profile may take its curve from one place and its curve type from
        // the other.
        if (!p.correctionCurve) p.correctionCurve = p.linearization->correction;
        if (!p.correctionCurveType) p.correctionCurveType = p.linearization->correctionType;
        if (!p.measuredLab) p.measuredLab = p.linearization->measured;
    }
    // A missing mode counts as grayscale. Any other mode, or inputs without one named exactly
    // "Gray", leaves the quad curves absent.
    if (!p.quadCurves && p.mode.value_or("grayscale") == "grayscale" && p.inputs && !p.inputs->empty()) {
        auto gray = p.inputs->find("Gray");
        if (gray != p.inputs->end()) {
            // A named empty optional gives both arms of the conditional below the same type, so
            // the device's inks are passed by reference and not copied.
            const std::optional<std::vector<std::string>> noInks;
            auto derived = quadCurvesFromGrayInputs(gray->second, p.device ? p.device->inks : noInks);
            if (derived) {
                // The ink list is replaced even if the file had one, because its names must line
                // up row for row with the derived curves.
                p.inkList = std::move(derived->first);
                p.quadCurves = std::move(derived->second);
            }
        }
    }
    return p;
}

// Version, profile name, kind and soft-proof values are written even if the file that was read
// lacked them. Derived quad curves are written too, next to the inputs, so a later decode finds
// them and does not derive them again.
std::optional<std::string> VarnelChromeProfile::jsonData() const {
    Json o = Json::object();
    o["version"] = version;
    o["profileName"] = profileName;
    vj::putOptional(o, "curveName", curveName);
    vj::putOptional(o, "createdISO8601", createdISO8601);
    vj::putOptional(o, "printer", printer);
    vj::putOptional(o, "paper", paper);
    vj::putOptional(o, "notes", notes);
    o["kind"] = kindText(kind);
    vj::putOptional(o, "quadCurves", quadCurves);
    vj::putOptional(o, "inkList", inkList);
    vj::putOptional(o, "correctionCurve", correctionCurve);
    vj::putOptional(o, "correctionCurveType", correctionCurveType);
    o["softProofLab"] = vj::labsJson(softProofLab);
    vj::putOptional(o, "measuredLab", measuredLab);
    vj::putOptional(o, "format", format);
    vj::putOptional(o, "name", name);
    vj::putOptional(o, "mode", mode);
    if (device) {
        Json d = Json::object();
        vj::putOptional(d, "driver", device->driver);
        vj::putOptional(d, "channels", device->channels);
        vj::putOptional(d, "inks", device->inks);
        o["device"] = std::move(d);
    }
    if (print) {
        Json d = Json::object();
        vj::putOptional(d, "resolution", print->resolution);
        vj::putOptional(d, "bits", print->bits);
        vj::putOptional(d, "inkType", print->inkType);
        vj::putOptional(d, "dropSizes", print->dropSizes);
        vj::putOptional(d, "dither", print->dither);
        vj::putOptional(d, "direction", print->direction);
        vj::putOptional(d, "passes", print->passes);
        o["print"] = std::move(d);
    }
    if (inputs) {
        Json d = Json::object();
        for (const auto& [inputName, inks] : *inputs) {
            Json curves = Json::object();
            for (const auto& [ink, curve] : inks) curves[ink] = curve;
            d[inputName] = std::move(curves);
        }
        o["inputs"] = std::move(d);
    }
    if (channels) {
        Json d = Json::object();
        for (const auto& [slot, channel] : *channels) {
            // Channels are written in the object form even when they were read from a bare string;
            // decodeChannel accepts both.
            Json c = Json::object();
            c["ink"] = channel.ink;
            vj::putOptional(c, "density", channel.density);
            d[slot] = std::move(c);
        }
        o["channels"] = std::move(d);
    }
    if (linearization) {
        Json d = Json::object();
        vj::putOptional(d, "iteration", linearization->iteration);
        vj::putOptional(d, "correction", linearization->correction);
        vj::putOptional(d, "correctionType", linearization->correctionType);
        vj::putOptional(d, "measured", linearization->measured);
        vj::putOptional(d, "target", linearization->target);
        o["linearization"] = std::move(d);
    }
    vj::putOptional(o, "generator", generator);
    return vj::write(std::move(o));
}

const std::vector<std::vector<std::string>>& VarnelChromeProfile::grayChannelOrders() {
    // The channel orders are QuadToneRIP's own ink sets, tried in the same order.
    static const std::vector<std::vector<std::string>> orders = [] {
        // Built once, on first use. The order of the sets is part of the result, since
        // quadCurvesFromGrayInputs takes the first one that fits.
        std::vector<std::vector<std::string>> out;
        for (const QuadInkSet& set : knownQuadInkSets()) out.push_back(set.inks);
        return out;
    }();
    return orders;
}

// Turns an input name into an ink code. A name that is already a code comes back as it is;
// otherwise the first candidate whose word equals the name gives the code. When the device lists
// its inks, those alone are searched. An unmatched name is returned unchanged.
std::string VarnelChromeProfile::inkCode(std::string_view inputKey,
                                         const std::optional<std::vector<std::string>>& deviceInks) {
    if (inkWord(inputKey)) return std::string(inputKey);
    for (const std::string& candidate : deviceInks ? *deviceInks : sortedInkCodes()) {
        auto word = inkWord(candidate);
        if (word && *word == inputKey) return candidate;
    }
    return std::string(inputKey);
}

// Finds the first known ink set that holds every ink of the gray input and lays the curves out in
// that set's order. If the input had K and LK and the first fitting set were K, C, LK, the result
// would be three rows, with zeros for C. Nothing comes back when no set fits or a curve has the
// wrong length.
std::optional<VarnelChromeProfile::CurveSet> VarnelChromeProfile::quadCurvesFromGrayInputs(
    const InkCurves& gray, const std::optional<std::vector<std::string>>& deviceInks) {
    // Byte order of the input's names decides which of two names for one code wins.
    std::map<std::string, const std::vector<double>*> byCode;
    // The map points at the curves inside gray, which outlives it, so nothing is copied until a
    // set has been chosen. emplace keeps the first entry for a code and ignores later ones.
    for (const auto& [key, curve] : gray) byCode.emplace(inkCode(key, deviceInks), &curve);

    for (const auto& order : grayChannelOrders()) {
        bool holdsAll = true;
        for (const auto& [code, curve] : byCode) {
            (void)curve;
            // One ink outside the set rules the set out, so an input name that inkCode could not
            // translate normally leaves no set that fits.
            if (std::find(order.begin(), order.end(), code) == order.end()) {
                holdsAll = false;
                break;
            }
        }
        if (!holdsAll) continue;
        CurveSet set;
        for (const std::string& code : order) {
            auto it = byCode.find(code);
            std::vector<double> curve = it != byCode.end() ? *it->second : std::vector<double>(kCurveLength, 0.0);
            // A wrong length ends the search instead of trying the next set: a curve of 255
            // entries gives no quad curves at all. Zero curves have the right length and pass.
            if (curve.size() != kCurveLength) return std::nullopt;
            // Names and curves are added in pairs, so entry i of the first list belongs to row i
            // of the second; K becomes "# K Curve".
            set.first.push_back("# " + code + " Curve");
            set.second.push_back(std::move(curve));
        }
        return set;
    }
    return std::nullopt;
}

}  // namespace palomir
