/*
 * Turns the PPD texts of CUPS queues into queue descriptions and works out which folder holds each
 * queue's curve files. allQueues fetches the PPDs, drops those whose beginning names no driver,
 * decodes the rest and hands them to parse; matching picks one queue from that list for a
 * printer's display name. Queue name and curves root can come from the PPD, so queueFolder checks
 * both before a path is built, and installedCurveFiles lists only a folder that passed. The code
 * here keeps nothing between calls and writes nothing to disk.
 */
#include "rip/varnel_rip_queue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "core/quad/curve_names.h"
#include "platform/foundation/case_insensitive_compare.h"
#include "platform/foundation/text_encoding.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "rip/printer_directory.h"

#include "platform/foundation/unicode_text.h"
#include "rip/rip_text.h"

namespace palomir {

using namespace rip_text;

namespace {

// How far into a PPD the driver line is looked for. A line that starts beyond this is missed by
// allQueues, although parse would find it.
constexpr size_t kHeadBytes = 16384;
// Has the same shape as the needle in quotedValue: line break, star, keyword, colon, one blank,
// quote. Change the two together, or the head check and parse will disagree about what a driver
// line is.
constexpr std::string_view kDriverLine = "\n*VarnelDriverId: \"";

// Finds the first line that starts with the keyword and returns what stands between the quotes.
// The needle begins with a line break, so a keyword on the very first line is not found, and
// exactly one blank must follow the colon. The value runs to the next quote, even across line
// breaks; without one there is no value.
std::optional<std::string> quotedValue(std::string_view text, std::string_view keyword) {
    const std::string needle = "\n*" + std::string(keyword) + ": \"";
    size_t at = text.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + needle.size();
    size_t end = text.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

// Reads an optionally signed decimal number. Zero stands for a missing value as well as for one
// that is not a plain number or does not fit: "+8" gives 8, "10 " and "8a" give 0.
std::int64_t channelCount(const std::optional<std::string>& value) {
    if (!value || value->empty()) return 0;
    std::string_view v = *value;
    bool negative = false;
    // from_chars accepts a leading minus but no plus, so the sign is taken off here and only a
    // minus is put back.
    if (v.front() == '+' || v.front() == '-') {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // Also stops a second sign: "+-3" has become "-3" by now, which from_chars would read as a
    // number.
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    // Read with its sign so the lowest 64-bit value still fits.
    std::string text = (negative ? "-" : "") + std::string(v);
    std::int64_t n = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Out of range ends here: 9223372036854775808 is one more than the type holds and gives 0.
    if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
    return n;
}

std::string decodedUtf8OrLatin1(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    // The dereference relies on Latin-1 having a character for every byte, so that decoding cannot
    // fail.
    return *decodeText(bytes, TextEncoding::isoLatin1);
}

// Bytes cut at 16384 may end inside a UTF-8 sequence; such a head reads as Latin-1, which
// still finds the ASCII driver line.
bool headNamesDriver(std::string_view bytes) {
    return decodedUtf8OrLatin1(bytes.substr(0, std::min(bytes.size(), kHeadBytes))).find(kDriverLine) !=
           std::string::npos;
}

}  // namespace

// Builds one entry for each choice in `order`, in that order. A choice without a text or a driver
// name uses its own keyword for it; texts and names for choices outside `order` are dropped. A
// choice repeated in `order` would be repeated in the result, so the caller has to keep it unique.
std::vector<VarnelRIPQueue::Resolution> VarnelRIPQueue::resolutionEntries(
    const std::vector<std::string>& order, const std::vector<std::pair<std::string, std::string>>& texts,
    const std::vector<std::pair<std::string, std::string>>& driverNames) {
    std::map<std::string, std::string> textMap;
    // Assignment lets the last of several pairs with the same choice win.
    for (const auto& [choice, text] : texts) textMap[choice] = text;
    std::map<std::string, std::string> nameMap;
    for (const auto& [choice, name] : driverNames) nameMap[choice] = name;
    std::vector<Resolution> out;
    for (const auto& choice : order) {
        auto t = textMap.find(choice);
        auto n = nameMap.find(choice);
        out.push_back({choice, t != textMap.end() ? t->second : choice, n != nameMap.end() ? n->second : choice});
    }
    return out;
}

std::optional<VarnelRIPQueue> VarnelRIPQueue::parse(std::string_view ppdText, const std::string& queueName,
                                                    const std::filesystem::path& varnelRIPRoot) {
    auto driver = quotedValue(ppdText, "VarnelDriverId");
    // A missing driver and an empty one are treated alike: this is no VarnelRIP queue.
    if (!driver || driver->empty()) return std::nullopt;
    VarnelRIPQueue queue;
    queue.driver = *driver;
    queue.channels = channelCount(quotedValue(ppdText, "VarnelRawChannels"));
    // Empty pieces are dropped before trimming, so a piece of blanks only survives as an empty
    // code: " K , LK,,\t,C" gives K, LK, "" and C.
    if (auto inks = quotedValue(ppdText, "VarnelInkCodes"))
        for (const auto& piece : splitDropEmpty(*inks, ','))
            queue.inkCodes.emplace_back(trimAscii(piece, kAsciiBlanks));
    // Only the blank separates slots; a tab stays part of the piece.
    if (auto slots = quotedValue(ppdText, "VarnelSlotOrder")) queue.slotOrder = splitDropEmpty(*slots, ' ');
    queue.varnelRIPRoot = varnelRIPRoot.string();
    queue.curvesRoot = quotedValue(ppdText, "VarnelCurvesRoot").value_or((varnelRIPRoot / "Curves").string());
    // The fallback applies only when the keyword is absent. An empty value in the PPD gives an
    // empty name, which queueFolder later refuses.
    queue.name = quotedValue(ppdText, "VarnelQueue").value_or(queueName);

    std::vector<std::string> order;
    std::map<std::string, std::string> driverNames;
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::string_view line : splitLines(ppdText, {.carriageReturns = CarriageReturns::dropAtLineEnd})) {
        if (line.empty() || line.front() != '*') continue;
        if (startsWith(line, "*VarnelResolutionMap: ")) {
            // 22 is the length of the prefix tested above, as 12 and 20 are for the two branches
            // below. A changed prefix needs a changed number.
            auto pieces = splitDropEmpty(line.substr(22), ' ');
            if (pieces.size() != 2) continue;
            // A repeated choice keeps its first position but takes the last driver name: 720dpi
            // mapped to 720x720 and later to 720hq stays first, as 720hq.
            if (!driverNames.count(pieces[0])) order.push_back(pieces[0]);
            driverNames[pieces[0]] = pieces[1];
        } else if (startsWith(line, "*Resolution ")) {
            std::string_view rest = line.substr(12);
            // The part before the colon is the choice, with its text after a slash: "720dpi/720
            // DPI" gives 720dpi and "720 DPI". Without a slash the choice is its own text.
            size_t colon = rest.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view part = rest.substr(0, colon);
            size_t slash = part.find('/');
            if (slash != std::string_view::npos)
                texts.emplace_back(std::string(part.substr(0, slash)), std::string(part.substr(slash + 1)));
            else
                texts.emplace_back(std::string(part), std::string(part));
        } else if (startsWith(line, "*DefaultResolution: ")) {
            queue.defaultResolutionChoice = std::string(trimAscii(line.substr(20), kAsciiBlanks));
        }
    }
    // Later "*Resolution" lines replace earlier ones: the map keeps the last.
    std::map<std::string, std::string> lastTexts;
    for (auto& [choice, text] : texts) lastTexts[choice] = text;
    queue.resolutions =
        resolutionEntries(order, {lastTexts.begin(), lastTexts.end()}, {driverNames.begin(), driverNames.end()});
    return queue;
}

std::vector<VarnelRIPQueue> VarnelRIPQueue::allQueues(const RipContext& ctx) {
    std::vector<VarnelRIPQueue> queues;
    if (!ctx.ppds) return queues;
    const std::filesystem::path& varnelRIPRoot = ctx.paths.varnelRIPRoot;
    for (const auto& queueName : ctx.ppds->queueNames()) {
        auto bytes = ctx.ppds->ppdBytes(queueName);
        // Searching the head first spares decoding and parsing the PPDs of other printers.
        if (!bytes || !headNamesDriver(*bytes)) continue;
        std::optional<VarnelRIPQueue> queue;
        // The encoding is decided for the whole file: one invalid UTF-8 sequence makes all of it
        // read as Latin-1.
        if (isValidUtf8(*bytes))
            queue = parse(*bytes, queueName, varnelRIPRoot);
        else
            queue = parse(*decodeText(*bytes, TextEncoding::isoLatin1), queueName, varnelRIPRoot);
        // The head check accepts an empty driver value, parse does not, so a queue can still drop
        // out here.
        if (queue) queues.push_back(std::move(*queue));
    }
    // Names that differ only in case compare equal and keep the order of queueNames().
    std::stable_sort(queues.begin(), queues.end(), [](const VarnelRIPQueue& a, const VarnelRIPQueue& b) {
        return caseInsensitiveCompare(a.name, b.name) < 0;
    });
    return queues;
}

std::optional<VarnelRIPQueue> VarnelRIPQueue::matching(const RipContext& ctx, const PrinterDirectory& directory,
                                                       const std::string& printerName) {
    std::error_code ec;
    // With the error code a folder that cannot be examined counts as not installed instead of
    // throwing.
    if (!std::filesystem::exists(ctx.paths.varnelCurvesFolder(), ec)) return std::nullopt;
    if (!ctx.printers) return std::nullopt;
    std::optional<CupsDestination> printer;
    for (const auto& dest : ctx.printers->destinations())
        if (dest.displayName == printerName) {
            printer = dest;
            break;
        }
    if (!printer) return std::nullopt;
    if (directory.classify(printer->makeAndModel).kind != PrinterDriverKind::Case::varnelRIP) return std::nullopt;
    // Queues are compared by name, not by display name, so the printer's queue ID is looked up
    // first. The comparison is exact, and a name set by *VarnelQueue is the one that counts.
    const std::string id = directory.queueID(printerName).value_or(printerName);
    for (auto& queue : allQueues(ctx))
        if (queue.name == id) return queue;
    return std::nullopt;
}

std::optional<VarnelRIPQueue> VarnelRIPQueue::matching(const RipContext& ctx, const std::string& printerName) {
    PrinterDirectory directory(ctx.printers, PPDFilterProbe::shared(), nullptr);
    return matching(ctx, directory, printerName);
}

// Returns either a folder with an empty problem or no folder and the reason. The checks build on
// each other: the name is a single path component, the curves root is absolute, it lies inside the
// VarnelRIP root, and the joined folder is still its direct child once links are resolved. The
// folder need not exist.
VarnelRIPQueue::QueueFolder VarnelRIPQueue::queueFolder() const {
    const std::string badName = "The queue name \u201c" + name + "\u201d in its PPD cannot be used as a folder name.";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {std::nullopt, badName};
    const std::filesystem::path root(curvesRoot);
    if (!root.is_absolute() || curvesRoot.find('\0') != std::string::npos)
        return {std::nullopt,
                "The curves root \u201c" + curvesRoot + "\u201d in the PPD of " + name + " is not an absolute path."};
    std::error_code ec;
    // Resolves links and ".." in the part that exists, so the comparisons below see where the path
    // really leads.
    auto canonicalRoot = std::filesystem::weakly_canonical(root, ec);
    if (ec) return {std::nullopt, badName};
    // The PPD is outside text: it may not choose where curve files are written.
    const std::string outside =
        "The curves root \u201c" + curvesRoot + "\u201d in the PPD of " + name + " is not inside the VarnelRIP folder.";
    const std::filesystem::path ripRoot(varnelRIPRoot);
    // An empty root is not absolute either, so a queue that was never given its VarnelRIP root
    // gets no folder.
    if (!ripRoot.is_absolute()) return {std::nullopt, outside};
    const auto canonicalRipRoot = std::filesystem::weakly_canonical(ripRoot, ec);
    if (ec) return {std::nullopt, outside};
    // Compares whole path components, not characters: "/a/rip-sibling" is not inside "/a/rip",
    // though the text begins the same. Equal roots count as inside.
    const auto ripEnd =
        std::mismatch(canonicalRipRoot.begin(), canonicalRipRoot.end(), canonicalRoot.begin(), canonicalRoot.end())
            .first;
    // A path that ends in a slash has an empty last component, which must not count as a
    // difference.
    if (ripEnd != canonicalRipRoot.end() && !ripEnd->empty()) return {std::nullopt, outside};
    auto canonicalFolder = std::filesystem::weakly_canonical(root / name, ec);
    // The name itself may be a link. Its target must also be a direct child of the curves root.
    if (ec || canonicalFolder.parent_path() != canonicalRoot) return {std::nullopt, badName};
    // The path is returned as the PPD spells it, with links unresolved.
    return {root / name, {}};
}

std::vector<VarnelRIPQueue::InstalledCurveFile> VarnelRIPQueue::installedCurveFiles() const {
    std::vector<InstalledCurveFile> files;
    auto folder = queueFolder().folder;
    if (!folder) return files;
    std::error_code ec;
    std::filesystem::directory_iterator it(*folder, ec);
    // A folder that does not exist yet gives an empty list, just like one that queueFolder
    // refuses.
    if (ec) return files;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        const auto& path = it->path();
        // Lower case lets "b warm.VCP" through; the dot is removed before the comparison.
        std::string extension = asciiLowerCased(path.extension().string());
        if (!extension.empty()) extension.erase(0, 1);
        if (extension != "vcp" && extension != "quad" && extension != "trc") continue;
        files.push_back({sanitizedProfileName(path.stem().string()), path});
    }
    std::sort(files.begin(), files.end(), [](const InstalledCurveFile& a, const InstalledCurveFile& b) {
        // "a.quad" and "a.trc" share a name. The path decides between them, so the result does not
        // depend on the order in which the directory is read.
        if (auto c = caseInsensitiveCompare(a.name, b.name); c != 0) return c < 0;
        return a.location < b.location;
    });
    return files;
}

}  // namespace palomir
