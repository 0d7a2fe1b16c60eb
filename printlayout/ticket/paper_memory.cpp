/*
 * Keeps a print ticket's paper in the shared settings and puts it back into a ticket later.
 * Remembering writes one JSON dictionary twice, as the last paper on any printer and under the
 * printer's name, and both are read back through the same parser, which gives none for unusable
 * data. Applying an entry first tries the flattened page format inside it, which also holds the
 * imageable bounds, and falls back to the paper's keyword and portrait sides when that text is
 * refused or describes another paper. Sides in an entry are stored shorter first, while the page
 * format holds them as the ticket has them, already turned.
 */
#include "printlayout/ticket/paper_memory.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/settings.h"
#include "printlayout/ticket/ticket_printer.h"

namespace palomir {

namespace {

constexpr const char* pageFormatName = "PalomirPageFormat";
constexpr std::int64_t pageFormatVersion = 1;

std::optional<std::string> pageSizeKeyword(const PrintTicket& ticket) {
    auto it = ticket.settings.find("PageSize");
    if (it == ticket.settings.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> stringMember(const Json& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> numberMember(const Json& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The limit is inclusive: 612 and 613 are the same side, 612 and 613.5 are not.
bool withinAPoint(double a, double b) { return std::abs(a - b) <= 1; }

using Value = json_reader::Value;

std::optional<std::pair<double, double>> numberPair(const Value& v) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
    return std::pair{v[0].get<double>(), v[1].get<double>()};
}

}  // namespace

// Only the printer and the two sides are needed. The sides are taken as stored, without sorting,
// because remember has already put the shorter one first.
std::optional<PaperMemory::Entry> PaperMemory::Entry::fromJson(const Json& dictionary) {
    if (!dictionary.is_object()) return std::nullopt;
    auto printer = stringMember(dictionary, "printer");
    auto width = numberMember(dictionary, "width");
    auto height = numberMember(dictionary, "height");
    if (!printer || !width || !height) return std::nullopt;
    Entry entry;
    entry.printerName = *printer;
    entry.portraitWidth = *width;
    entry.portraitHeight = *height;
    entry.paperName = stringMember(dictionary, "paperName");
    entry.paperDisplayName = stringMember(dictionary, "paperDisplay");
    // Anything but a JSON boolean, such as "yes", leaves the entry in portrait.
    if (auto it = dictionary.find("landscape"); it != dictionary.end() && it->is_boolean())
        entry.isLandscape = it->get<bool>();
    entry.pageFormat = stringMember(dictionary, "pageFormat");
    return entry;
}

Json PaperMemory::Entry::toJson() const {
    Json dictionary = Json::object();
    dictionary["printer"] = printerName;
    dictionary["width"] = portraitWidth;
    dictionary["height"] = portraitHeight;
    dictionary["landscape"] = isLandscape;
    // Absent values are left out instead of written as null, so an entry reads back equal to what
    // was stored.
    if (paperName) dictionary["paperName"] = *paperName;
    if (paperDisplayName) dictionary["paperDisplay"] = *paperDisplayName;
    if (pageFormat) dictionary["pageFormat"] = *pageFormat;
    return dictionary;
}

// There are 72 points to an inch: 595 by 842 gives 8.264 and 11.69.
std::string paperSizeText(double width, double height) {
    return formatGeneral(width / 72, 4) + " \u00d7 " + formatGeneral(height / 72, 4) + " in";
}

bool PaperMemory::Entry::matches(const PrintTicket& ticket) const {
    const auto keyword = pageSizeKeyword(ticket);
    // Two keywords decide alone, whatever the sizes say: equal names match at different sizes, and
    // "Letter" against "LetterSmall" fails at equal ones.
    if (paperName && keyword) return *paperName == *keyword;
    // Sorting the sides makes the orientation irrelevant: a landscape 792 by 612 ticket is
    // compared as 612 by 792.
    const double shorter = std::min(ticket.paperSize.width, ticket.paperSize.height);
    const double longer = std::max(ticket.paperSize.width, ticket.paperSize.height);
    return withinAPoint(shorter, portraitWidth) && withinAPoint(longer, portraitHeight);
}

std::string PaperMemory::Entry::displayText() const {
    if (paperDisplayName) return *paperDisplayName;
    return paperSizeText(portraitWidth, portraitHeight);
}

void PaperMemory::remember(const PrintTicket& ticket) {
    const std::string printer = ticket.printerName.value_or("");
    // Entries are filed by printer, so a ticket without one changes neither key and the earlier
    // last paper stays.
    if (printer.empty()) return;
    Entry entry;
    entry.printerName = printer;
    entry.portraitWidth = std::min(ticket.paperSize.width, ticket.paperSize.height);
    entry.portraitHeight = std::max(ticket.paperSize.width, ticket.paperSize.height);
    entry.isLandscape = ticket.orientation == PrintTicket::Orientation::landscape;
    entry.paperName = pageSizeKeyword(ticket);
    entry.paperDisplayName = ticket.paperName;
    std::string format = flattenPageFormat(ticket);
    // Empty text means the page format could not be written. The entry is still stored, and apply
    // then works from the keyword and the sides.
    if (!format.empty()) entry.pageFormat = std::move(format);
    const Json dictionary = entry.toJson();
    Settings& settings = Settings::shared();
    settings.setJson(lastUsedKey, dictionary);
    // The whole dictionary is read, one member replaced and the result written back, which keeps
    // the other printers' entries. A stored value that is not an object cannot hold entries by
    // name, so it is replaced by an empty one.
    Json byPrinter = settings.getJson(byPrinterKey).value_or(Json::object());
    if (!byPrinter.is_object()) byPrinter = Json::object();
    byPrinter[printer] = dictionary;
    settings.setJson(byPrinterKey, byPrinter);
}

std::optional<PaperMemory::Entry> PaperMemory::lastUsed() {
    auto stored = Settings::shared().getJson(lastUsedKey);
    if (!stored) return std::nullopt;
    return Entry::fromJson(*stored);
}

std::optional<PaperMemory::Entry> PaperMemory::entry(const std::string& printer) {
    auto stored = Settings::shared().getJson(byPrinterKey);
    if (!stored || !stored->is_object()) return std::nullopt;
    auto it = stored->find(printer);
    if (it == stored->end()) return std::nullopt;
    return Entry::fromJson(*it);
}

void PaperMemory::apply(const Entry& entry, PrintTicket& ticket, bool selectPrinter) {
    // A printer that is gone is not selected; the paper still goes to the current one.
    if (selectPrinter && !entry.printerName.empty()) selectTicketPrinter(ticket, entry.printerName);
    // The match is checked after restoring because a readable page format can still hold another
    // paper. The ticket has then already been overwritten, and the steps below put the entry's
    // paper over it.
    if (entry.pageFormat && restorePageFormat(*entry.pageFormat, ticket) && entry.matches(ticket)) return;
    // The entry's sides are portrait, so the ticket is turned to portrait before they are
    // compared. Otherwise 792 would be held against 612 and the same paper would lose its bounds.
    ticket.setOrientation(PrintTicket::Orientation::portrait);
    if (entry.paperName) {
        ticket.settings["PageSize"] = *entry.paperName;
        ticket.paperName = entry.paperDisplayName;
    }
    if (!withinAPoint(ticket.paperSize.width, entry.portraitWidth) ||
        !withinAPoint(ticket.paperSize.height, entry.portraitHeight)) {
        // The margins of a different size are not known here, so the whole sheet becomes the
        // imageable area. A ticket already within a point keeps its own size and bounds.
        ticket.paperSize = {entry.portraitWidth, entry.portraitHeight};
        ticket.imageableBounds = {0, 0, entry.portraitWidth, entry.portraitHeight};
    }
    // Turning comes last so that it acts on the final size: 612 by 792 becomes 792 by 612.
    if (entry.isLandscape) ticket.setOrientation(PrintTicket::Orientation::landscape);
}

std::string PaperMemory::flattenPageFormat(const PrintTicket& ticket) {
    Json format = Json::object();
    format["format"] = pageFormatName;
    format["version"] = pageFormatVersion;
    if (auto keyword = pageSizeKeyword(ticket)) format["pageSize"] = *keyword;
    if (ticket.paperName) format["paperName"] = *ticket.paperName;
    format["paperSize"] = Json::array({ticket.paperSize.width, ticket.paperSize.height});
    const auto& b = ticket.imageableBounds;
    format["imageableBounds"] = Json::array({Json::array({b.x, b.y}), Json::array({b.width, b.height})});
    format["orientation"] = ticket.orientation == PrintTicket::Orientation::landscape ? "landscape" : "portrait";
    try {
        return JsonWriter::compact(format);
    } catch (const JsonWriteError&) {
        return {};
    }
}

bool PaperMemory::restorePageFormat(std::string_view data, PrintTicket& ticket) {
    // The print ticket's own limits: size, nesting, and (through encode) every value.
    if (data.size() > PrintTicket::maxDocumentBytes || !json_reader::nestingWithin(data, 3)) return false;
    auto parsed = json_reader::parse(data);
    if (!parsed || !parsed->is_object()) return false;
    static const std::set<std::string> required = {"format", "version", "paperSize", "imageableBounds", "orientation"};
    static const std::set<std::string> optional = {"pageSize", "paperName"};
    // An unknown key is refused at once and a missing required one leaves the count short. The
    // lookups below depend on this, since they read the required keys without testing for them.
    size_t requiredSeen = 0;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (required.count(it.key()))
            ++requiredSeen;
        else if (!optional.count(it.key()))
            return false;
    }
    const Value& doc = *parsed;
    if (requiredSeen != required.size() || doc["format"] != pageFormatName) return false;
    // The value alone is not enough: the version must also be written as an integer, so 1.0 is
    // refused.
    if (json_reader::integralNumber(doc["version"]) != pageFormatVersion || !doc["version"].is_number_integer())
        return false;
    // All changes go into a copy that starts from the ticket, so fields the document lacks, such
    // as the printer, carry over and a refusal at any later step costs nothing.
    PrintTicket candidate = ticket;
    for (const char* key : {"pageSize", "paperName"})
        if (doc.contains(key) && !doc[key].is_string()) return false;
    if (doc.contains("pageSize"))
        candidate.settings["PageSize"] = doc["pageSize"].get<std::string>();
    else
        candidate.settings.erase("PageSize");
    candidate.paperName = doc.contains("paperName") ? std::optional(doc["paperName"].get<std::string>()) : std::nullopt;
    auto size = numberPair(doc["paperSize"]);
    const Value& bounds = doc["imageableBounds"];
    if (!size || !bounds.is_array() || bounds.size() != 2) return false;
    auto origin = numberPair(bounds[0]);
    auto extent = numberPair(bounds[1]);
    if (!origin || !extent) return false;
    candidate.paperSize = {size->first, size->second};
    candidate.imageableBounds = {origin->first, origin->second, extent->first, extent->second};
    // The orientation is assigned directly because the size and bounds were flattened already
    // turned; setOrientation would turn them again.
    if (doc["orientation"] == "portrait")
        candidate.orientation = PrintTicket::Orientation::portrait;
    else if (doc["orientation"] == "landscape")
        candidate.orientation = PrintTicket::Orientation::landscape;
    else
        return false;
    // The encoded text is not used; encoding is run only to learn whether the ticket accepts the
    // new values.
    if (!candidate.encode()) return false;
    ticket = std::move(candidate);
    return true;
}

}  // namespace palomir
