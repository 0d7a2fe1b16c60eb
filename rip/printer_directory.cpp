/*
 * Lists the CUPS printers, sorts them into RIP and standard drivers and marks which are online. A
 * listing takes one status snapshot, then classifies each destination by its make and model, going
 * by the text first and falling back on PPD headers found by nick name. Those headers come from a
 * scan that the probe caches under its mutex, together with the PPD source it read. The two shared
 * objects look up their current sources on each call, while ones built directly keep those passed
 * in.
 */
#include "rip/printer_directory.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/standard_compare.h"
#include "platform/foundation/text_encoding.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "rip/printer_status_cache.h"

#include "platform/foundation/unicode_text.h"
#include "rip/rip_text.h"

namespace palomir {

using namespace rip_text;

std::shared_ptr<PPDFilterProbe> PPDFilterProbe::shared() {
    static const auto probe = [] {
        auto made = std::make_shared<PPDFilterProbe>(nullptr);
        made->followsCurrent_ = true;
        return made;
    }();
    return probe;
}

PPDFilterProbe::Header PPDFilterProbe::parseHeader(std::string_view text) {
    Header header;
    const LineSplitting ppdLines{.carriageReturns = CarriageReturns::dropAtLineEnd, .dropEmptyLines = true};
    for (std::string_view line : splitLines(text, ppdLines)) {
        // The first nick name wins. Ten is the length of the key with its colon; blanks are
        // trimmed first, then the quotes they surrounded.
        if (!header.nickName && startsWith(line, "*NickName:")) {
            header.nickName = std::string(trimAscii(trimAscii(line.substr(10), kAsciiBlanks), "\""));
        } else if (startsWith(line, "*cupsFilter")) {
            // The prefix test also takes *cupsFilter2. A line naming no known filter leaves the
            // kind alone, so a RIP found earlier survives it; a later known one replaces it.
            const std::string lower = asciiLowerCased(line);
            if (lower.find("quadtoneprint") != std::string::npos)
                header.kind = FilterKind::quadToneRIP;
            else if (lower.find("rastertovarnel") != std::string::npos)
                header.kind = FilterKind::varnelRIP;
            else if (lower.find("umbragraph") != std::string::npos)
                header.kind = FilterKind::umbragraph;
        } else if (startsWith(line, "*APCustomColorMatchingName")) {
            header.hasVendorColorMatchingName = true;
        }
        if (startsWith(line, "*OpenUI")) break;
    }
    return header;
}

std::map<std::string, PPDFilterProbe::Header> PPDFilterProbe::headersByNickName() {
    const std::shared_ptr<PpdSource> source = followsCurrent_ ? PpdSource::current() : ppds_;
    // Held through the whole scan, so a second caller waits and then finds the cache filled rather
    // than reading the PPDs again.
    std::lock_guard lock(mutex_);
    // The pointer comparison discards headers read from a source that has since been replaced.
    if (cache_ && cacheSource_ == source) return *cache_;
    std::map<std::string, Header> headers;
    if (source) {
        for (const auto& queue : source->queueNames()) {
            auto bytes = source->ppdBytes(queue);
            ++ppdReads_;
            if (!bytes) continue;
            auto text = decodeText(*bytes, TextEncoding::isoLatin1);
            Header header = parseHeader(*text);
            if (!header.nickName) continue;
            auto it = headers.find(*header.nickName);
            // Queue order would otherwise decide: a plain PPD read after a RIP one of the same
            // nick name would turn that printer into a standard one.
            if (it != headers.end() && it->second.kind != FilterKind::none && header.kind == FilterKind::none) continue;
            headers[*header.nickName] = header;
        }
    }
    cache_ = headers;
    cacheSource_ = source;
    return headers;
}

std::optional<std::string> PrinterDriverKind::versionWord(std::string_view text) {
    size_t start = 0;
    // An empty text yields one empty piece; start then becomes 1, past the size of 0, and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // The piece is walked by code point and may hold numeric characters and dots, but no dot
        // first. So 2.1.3 and 1. pass, .5 and 1.2b fail, and 900 fails for want of a dot.
        bool first = true, ok = true, dot = false;
        if (!isValidUtf8(piece)) ok = false;
        size_t i = 0;
        while (i < piece.size() && ok) {
            const char32_t cp = nextCodePoint(piece, i);
            if (cp == '.') {
                if (first) ok = false;
                dot = true;
            } else if (!isNumeric(cp)) {
                ok = false;
            }
            first = false;
        }
        if (ok && dot) return std::string(piece);
        if (end == text.size()) break;
    }
    return std::nullopt;
}

PrinterDriverKind PrinterDriverKind::classify(std::string_view printerType, PPDFilterProbe& probe) {
    const std::string lower = asciiLowerCased(printerType);
    if (lower.find("quadtonerip") != std::string::npos) return quadToneRIP(versionWord(printerType));
    if (lower.find("varnelrip") != std::string::npos) return varnelRIP(versionWord(printerType));
    if (lower.find("umbragraph") != std::string::npos || lower.find("umbrgraph") != std::string::npos)
        return umbragraph();
    // The text names no RIP, so it is looked up as an exact nick name. Empty text is kept out
    // because it would start a PPD scan for nothing.
    if (!printerType.empty()) {
        auto headers = probe.headersByNickName();
        auto it = headers.find(std::string(printerType));
        if (it != headers.end()) {
            switch (it->second.kind) {
            case PPDFilterProbe::FilterKind::quadToneRIP: return quadToneRIP(versionWord(printerType));
            case PPDFilterProbe::FilterKind::varnelRIP: return varnelRIP(versionWord(printerType));
            case PPDFilterProbe::FilterKind::umbragraph: return umbragraph();
            case PPDFilterProbe::FilterKind::none: return standard();
            }
        }
    }
    return standard();
}

PrinterDirectory::PrinterDirectory(std::shared_ptr<CupsPrinters> printers, std::shared_ptr<PPDFilterProbe> probe,
                                   std::shared_ptr<PrinterStatusCache> status)
    : printers_(std::move(printers)), probe_(std::move(probe)), status_(std::move(status)) {}

PrinterDirectory& PrinterDirectory::shared() {
    static PrinterDirectory directory = [] {
        PrinterDirectory made(nullptr, PPDFilterProbe::shared(), nullptr);
        made.followsCurrent_ = true;
        return made;
    }();
    return directory;
}

std::shared_ptr<CupsPrinters> PrinterDirectory::printers() const {
    return followsCurrent_ ? CupsPrinters::current() : printers_;
}

std::shared_ptr<PrinterStatusCache> PrinterDirectory::status() const {
    return followsCurrent_ ? PrinterStatusCache::shared() : status_;
}

PrinterDriverKind PrinterDirectory::classify(std::string_view printerType) const {
    return PrinterDriverKind::classify(printerType, *probe_);
}

std::vector<PrinterEntry> PrinterDirectory::printers(bool ripOnly) const {
    const auto statusCache = status();
    const auto snapshot = statusCache ? statusCache->snapshot() : PrinterStatusCache::Snapshot{};
    std::vector<PrinterEntry> entries;
    for (const auto& dest : printers()->destinations()) {
        PrinterEntry entry{dest.name, dest.displayName, dest.makeAndModel, classify(dest.makeAndModel), true};
        if (ripOnly && !entry.kind.isRIP()) continue;
        // Offline needs a populated snapshot that lists the display name; until then a printer
        // counts as online.
        entry.isOnline = !(snapshot.isPopulated && snapshot.offlineDisplayNames.count(entry.displayName));
        entries.push_back(std::move(entry));
    }
    // Comparing online state first sends offline printers to the end. Queue names settle equal
    // display names, so the order does not hang on the CUPS listing.
    std::stable_sort(entries.begin(), entries.end(), [](const PrinterEntry& a, const PrinterEntry& b) {
        if (a.isOnline != b.isOnline) return a.isOnline;
        if (auto c = standardCompare(a.displayName, b.displayName); c != 0) return c < 0;
        return a.queueName < b.queueName;
    });
    return entries;
}

std::optional<std::string> PrinterDirectory::queueID(const std::string& displayName) const {
    // Both names are tested in one pass, so the first destination matching either one wins.
    for (const auto& dest : printers()->destinations())
        if (dest.displayName == displayName || dest.name == displayName) return dest.name;
    return std::nullopt;
}

}  // namespace palomir
