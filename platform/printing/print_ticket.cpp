/*
 * Turns a print ticket into its stored JSON text and back, and turns the paper when the
 * orientation changes. Writing and reading pass through the same check, valid(), so both keep the
 * same limits. Decoding goes from cheap to costly: length, first character and nesting depth, then
 * the parse, and then read() takes the document apart field by field. A failure at any of these
 * steps gives no ticket, not a partly filled one.
 */
#include "platform/printing/print_ticket.h"

#include <cmath>
#include <set>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

constexpr const char* formatName = "PalomirPrintTicket";
constexpr std::int64_t formatVersion = 1;
// The limits on text count UTF-8 bytes, not characters: "Grüße" has five letters but takes seven
// bytes.
constexpr size_t maxStringBytes = 1024;
constexpr size_t maxSettings = 256;
constexpr size_t maxSettingKeyBytes = 128;
constexpr size_t maxSettingValueBytes = 4096;
// The deepest value is imageableBounds: the document object, the outer array and an inner pair
// make three levels.
constexpr int maxDepth = 3;

// Valid UTF-8 without C0, DEL or C1 control characters.
bool cleanText(std::string_view s, size_t limit) {
    // The UTF-8 check must come before the loop, which takes 0xC2 as the first byte of a two-byte
    // character. That holds only in valid text.
    if (s.size() > limit || !isValidUtf8(s)) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative without the cast and would
        // count as below 0x20, refusing all non-ASCII text.
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080 to U+009F are stored as C2 80 to C2 9F. So U+0085, stored as C2 85, is refused,
        // while the no-break space, C2 A0, passes.
        if (c == 0xC2 && i + 1 < s.size()) {
            auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

// An absent name passes, and so does an empty one.
bool cleanOptional(const std::optional<std::string>& s) { return !s || cleanText(*s, maxStringBytes); }

// Keys are stricter than values: 1 to 128 bytes of printable ASCII without the space, 0x21 to
// 0x7E. A value may be empty and may hold blanks and non-ASCII text.
bool settingKeyOK(const std::string& key) {
    if (key.empty() || key.size() > maxSettingKeyBytes) return false;
    for (char ch : key) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

bool finite(double v) { return std::isfinite(v); }

bool valid(const PrintTicket& t) {
    if (!cleanOptional(t.printerName) || !cleanOptional(t.printerType) || !cleanOptional(t.paperName)) return false;
    const auto& p = t.paperSize;
    // Each number is tested for being finite first, because every comparison with NaN is false and
    // the range tests alone would let it through.
    if (!finite(p.width) || !finite(p.height) || p.width <= 0 || p.height <= 0 || p.width > 1e6 || p.height > 1e6)
        return false;
    const auto& b = t.imageableBounds;
    // The origin may be negative and the area may be empty. The bounds are not compared with the
    // paper size.
    if (!finite(b.x) || !finite(b.y) || !finite(b.width) || !finite(b.height) || b.width < 0 || b.height < 0)
        return false;
    const auto& m = t.margins;
    if (!finite(m.top) || !finite(m.left) || !finite(m.bottom) || !finite(m.right)) return false;
    // Zero is out and 100 is in.
    if (!finite(t.scalingFactor) || t.scalingFactor <= 0 || t.scalingFactor > 100) return false;
    if (t.settings.size() > maxSettings) return false;
    for (const auto& [key, value] : t.settings)
        if (!settingKeyOK(key) || !cleanText(value, maxSettingValueBytes)) return false;
    return true;
}

const char* orientationWord(PrintTicket::Orientation o) {
    return o == PrintTicket::Orientation::landscape ? "landscape" : "portrait";
}

const char* paginationWord(PrintTicket::Pagination p) {
    switch (p) {
    case PrintTicket::Pagination::fit: return "fit";
    case PrintTicket::Pagination::clip: return "clip";
    case PrintTicket::Pagination::automatic: break;
    }
    return "automatic";
}

using In = nlohmann::json;

// Whole numbers count too, since a size of 612 is stored without a decimal point.
std::optional<double> number(const In& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::string> text(const In& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<PrintTicket::Size> pair(const In& v) {
    if (!v.is_array() || v.size() != 2) return std::nullopt;
    auto a = number(v[0]);
    auto b = number(v[1]);
    if (!a || !b) return std::nullopt;
    return PrintTicket::Size{*a, *b};
}

// An unknown word gives none instead of falling back to automatic, so read() refuses the whole
// document.
std::optional<PrintTicket::Pagination> pagination(const In& v) {
    auto s = text(v);
    if (!s) return std::nullopt;
    if (*s == "automatic") return PrintTicket::Pagination::automatic;
    if (*s == "fit") return PrintTicket::Pagination::fit;
    if (*s == "clip") return PrintTicket::Pagination::clip;
    return std::nullopt;
}

std::optional<PrintTicket> read(const In& doc) {
    static const std::set<std::string> required = {"format",
                                                   "version",
                                                   "paperSize",
                                                   "imageableBounds",
                                                   "orientation",
                                                   "margins",
                                                   "scalingFactor",
                                                   "horizontalPagination",
                                                   "verticalPagination",
                                                   "horizontallyCentered",
                                                   "verticallyCentered",
                                                   "settings"};
    static const std::set<std::string> optional = {"printerName", "printerType", "paperName", "sentAs"};
    if (!doc.is_object()) return std::nullopt;
    // Keys in a parsed object are unique, so the count reaches 12 only when each required key is
    // there.
    size_t requiredSeen = 0;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (required.count(it.key()))
            ++requiredSeen;
        else if (!optional.count(it.key()))
            return std::nullopt;
    }
    // This has to come before the lookups below: on a const nlohmann::json, operator[] with a
    // missing key is undefined behaviour.
    if (requiredSeen != required.size()) return std::nullopt;
    if (doc.contains("sentAs") && !text(doc["sentAs"])) return std::nullopt;

    if (text(doc["format"]) != std::optional<std::string>(formatName)) return std::nullopt;
    const In& version = doc["version"];
    // The number must be written as an integer, so 1.0 is refused although it equals 1. The parser
    // keeps non-negative integers as unsigned, and those are compared in that type as well.
    if (!version.is_number_integer() || version.get<std::int64_t>() != formatVersion ||
        (version.is_number_unsigned() && version.get<std::uint64_t>() != 1))
        return std::nullopt;

    PrintTicket t;
    // The pairs hold pointers into t, so the loop fills the ticket's own fields. A missing name
    // leaves its field empty, but a null is not a string and refuses the document.
    for (auto [key, field] : {std::pair{"printerName", &t.printerName}, std::pair{"printerType", &t.printerType},
                              std::pair{"paperName", &t.paperName}}) {
        if (!doc.contains(key)) continue;
        auto s = text(doc[key]);
        if (!s) return std::nullopt;
        *field = *s;
    }
    auto paper = pair(doc["paperSize"]);
    if (!paper) return std::nullopt;
    t.paperSize = *paper;

    const In& bounds = doc["imageableBounds"];
    if (!bounds.is_array() || bounds.size() != 2) return std::nullopt;
    auto origin = pair(bounds[0]);
    auto extent = pair(bounds[1]);
    if (!origin || !extent) return std::nullopt;
    // pair() returns a Size, so the origin's x comes in width and its y in height.
    t.imageableBounds = {origin->width, origin->height, extent->width, extent->height};

    auto orientation = text(doc["orientation"]);
    // An empty optional equals neither word, so a value that is not a string ends in the last
    // branch too.
    if (orientation == std::optional<std::string>("portrait"))
        t.orientation = PrintTicket::Orientation::portrait;
    else if (orientation == std::optional<std::string>("landscape"))
        t.orientation = PrintTicket::Orientation::landscape;
    else
        return std::nullopt;

    const In& margins = doc["margins"];
    // Four entries, with each of the four names found below, leave no room for an unknown key.
    if (!margins.is_object() || margins.size() != 4) return std::nullopt;
    for (auto [key, field] : {std::pair{"top", &t.margins.top}, std::pair{"left", &t.margins.left},
                              std::pair{"bottom", &t.margins.bottom}, std::pair{"right", &t.margins.right}}) {
        if (!margins.contains(key)) return std::nullopt;
        auto v = number(margins[key]);
        if (!v) return std::nullopt;
        *field = *v;
    }

    auto scaling = number(doc["scalingFactor"]);
    if (!scaling) return std::nullopt;
    t.scalingFactor = *scaling;

    auto hp = pagination(doc["horizontalPagination"]);
    auto vp = pagination(doc["verticalPagination"]);
    if (!hp || !vp) return std::nullopt;
    t.horizontalPagination = *hp;
    t.verticalPagination = *vp;

    const In& hc = doc["horizontallyCentered"];
    const In& vc = doc["verticallyCentered"];
    if (!hc.is_boolean() || !vc.is_boolean()) return std::nullopt;
    t.horizontallyCentered = hc.get<bool>();
    t.verticallyCentered = vc.get<bool>();

    const In& settings = doc["settings"];
    // Counting before the loop refuses an oversized object without copying its entries.
    if (!settings.is_object() || settings.size() > maxSettings) return std::nullopt;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        auto value = text(it.value());
        if (!value) return std::nullopt;
        t.settings[it.key()] = *value;
    }
    // So far mostly types and keys were checked. Ranges and text are judged here on the filled
    // ticket: a paper width of 0 gets this far and is refused now.
    if (!valid(t)) return std::nullopt;
    return t;
}

}  // namespace

void PrintTicket::setOrientation(Orientation newOrientation) {
    // Without this return, setting the same orientation twice would turn the paper twice.
    if (newOrientation == orientation) return;
    const Rect b = imageableBounds;
    // On 612 by 792 paper, bounds {92, 10, 500, 700} become {10, 20, 700, 500}: the old y is the
    // new x, and the new y is the old right gap, 612 - (92 + 500) = 20.
    if (newOrientation == Orientation::landscape) {
        // The portrait paper's left edge becomes the landscape paper's bottom.
        imageableBounds = {b.y, paperSize.width - (b.x + b.width), b.height, b.width};
    } else {
        // The inverse turn, so going there and back restores the bounds: with a landscape height
        // of 612, x is 612 - (20 + 500) = 92 and y is the old x, 10.
        imageableBounds = {paperSize.height - (b.y + b.height), b.x, b.height, b.width};
    }
    // The sides are swapped last because both formulas above need the paper as it was before the
    // turn.
    paperSize = {paperSize.height, paperSize.width};
    orientation = newOrientation;
}

std::optional<std::vector<std::uint8_t>> PrintTicket::encode(std::string_view sentAs) const {
    if (!valid(*this)) return std::nullopt;
    Json doc = Json::object();
    // The order of these assignments is the order of the keys in the stored text, so moving one
    // changes the bytes.
    doc["format"] = formatName;
    doc["version"] = formatVersion;
    // Absent names are left out, not written as null, which read() would refuse.
    if (printerName) doc["printerName"] = *printerName;
    if (printerType) doc["printerType"] = *printerType;
    if (paperName) doc["paperName"] = *paperName;
    doc["paperSize"] = Json::array({paperSize.width, paperSize.height});
    doc["imageableBounds"] = Json::array({Json::array({imageableBounds.x, imageableBounds.y}),
                                          Json::array({imageableBounds.width, imageableBounds.height})});
    doc["orientation"] = orientationWord(orientation);
    Json m = Json::object();
    m["top"] = margins.top;
    m["left"] = margins.left;
    m["bottom"] = margins.bottom;
    m["right"] = margins.right;
    doc["margins"] = m;
    doc["scalingFactor"] = scalingFactor;
    doc["horizontalPagination"] = paginationWord(horizontalPagination);
    doc["verticalPagination"] = paginationWord(verticalPagination);
    doc["horizontallyCentered"] = horizontallyCentered;
    doc["verticallyCentered"] = verticallyCentered;
    Json s = Json::object();
    for (const auto& [key, value] : settings) s[key] = value;  // std::map: keys sorted
    doc["settings"] = s;
    if (!sentAs.empty()) doc["sentAs"] = std::string(sentAs);
    std::string out;
    try {
        out = JsonWriter::compact(doc);
    } catch (const JsonWriteError&) {
        return std::nullopt;
    }
    // The limits on single fields do not bound the whole: 256 settings of 4096 bytes are already 1
    // MiB. This test keeps encode from returning a document that decode would refuse for its
    // length.
    if (out.size() > maxDocumentBytes) return std::nullopt;
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::optional<PrintTicket> PrintTicket::decode(std::string_view bytes) {
    if (bytes.size() > maxDocumentBytes) return std::nullopt;
    size_t first = bytes.find_first_not_of(" \t\r\n");
    // A binary property list or a keyed archive fails here without being parsed.
    if (first == std::string_view::npos || bytes[first] != '{') return std::nullopt;
    if (!json_reader::nestingWithin(bytes, maxDepth)) return std::nullopt;
    try {
        // With exceptions off, a syntax error comes back as a discarded value. The catch is for
        // whatever else may throw, such as a failed allocation.
        In doc = In::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded()) return std::nullopt;
        return read(doc);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace palomir
