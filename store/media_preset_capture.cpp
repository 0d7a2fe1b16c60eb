#include "store/media_preset_capture.h"

#include <mutex>
#include <unordered_map>

#include "platform/foundation/numbers.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"

namespace palomir {

namespace {

// Each cache has its own lock, held only for the lookup or the store: reading and parsing a
// PPD happens outside, so two first requests may both read it and store equal results.
struct PpdCache {
    std::mutex lock;
    std::unordered_map<std::string, std::optional<std::string>> texts;  // none: no PPD
};
struct MediaCache {
    std::mutex lock;
    std::unordered_map<std::string, std::map<std::string, std::string>> names;
};
PpdCache& ppdCache() {
    static PpdCache cache;
    return cache;
}
MediaCache& mediaCache() {
    static MediaCache cache;
    return cache;
}

std::optional<std::string> readPpd(const std::string& printer) {
    auto destination = CupsPrinters::current()->find(printer);
    if (!destination) return std::nullopt;
    auto bytes = PpdSource::current()->ppdBytes(destination->name);
    if (!bytes) return std::nullopt;
    return MediaPresetCapture::decodePpdBytes(*bytes);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::optional<std::string> MediaPresetCapture::decodePpdBytes(std::string_view bytes) {
    // Compressed PPDs are not unpacked.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
        static_cast<unsigned char>(bytes[1]) == 0x8B)
        return std::nullopt;
    if (isValidUtf8(bytes)) return std::string(bytes);
    return decodeText(bytes, TextEncoding::isoLatin1);
}

std::vector<std::string> MediaPresetCapture::ppdLines(std::string_view text) {
    // Cut at line feeds only; a CR LF pair is one character and does not cut, so a file with
    // CR LF line ends is a single line.
    return splitLines(
        text,
        {.breaks = LineBreaks::lineFeedCharacters, .carriageReturns = CarriageReturns::keep, .dropEmptyLines = true});
}

std::map<std::string, std::string> MediaPresetCapture::parseMediaTypeNames(std::string_view text) {
    static constexpr std::string_view prefix = "*MediaType ";
    std::map<std::string, std::string> names;
    for (std::string_view line : ppdLines(text)) {
        if (line.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = line.substr(prefix.size());
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view head = rest.substr(0, colon);
        size_t slash = head.find('/');
        if (slash == std::string_view::npos) continue;
        std::string keyword(trimSpacesAndTabs(head.substr(0, slash)));
        std::string display(trimSpacesAndTabs(head.substr(slash + 1)));
        if (!keyword.empty() && !display.empty()) names[keyword] = display;
    }
    return names;
}

std::optional<std::string> MediaPresetCapture::ppdText(const std::string& printer) {
    if (printer.empty()) return std::nullopt;
    PpdCache& cache = ppdCache();
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.texts.find(printer);
        if (it != cache.texts.end()) return it->second;
    }
    auto text = readPpd(printer);
    std::lock_guard lock(cache.lock);
    cache.texts[printer] = text;
    return text;
}

std::map<std::string, std::string> MediaPresetCapture::mediaTypeNames(const std::string& printer) {
    auto text = readPpd(printer);
    if (!text) return {};
    return parseMediaTypeNames(*text);
}

std::optional<std::string> MediaPresetCapture::mediaTypeDisplayName(const std::string& printer,
                                                                    const std::string& choice) {
    if (printer.empty()) return std::nullopt;
    MediaCache& cache = mediaCache();
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.names.find(printer);
        if (it != cache.names.end()) {
            auto found = it->second.find(choice);
            if (found == it->second.end()) return std::nullopt;
            return found->second;
        }
    }
    auto names = mediaTypeNames(printer);
    std::optional<std::string> result;
    if (auto found = names.find(choice); found != names.end()) result = found->second;
    std::lock_guard lock(cache.lock);
    cache.names[printer] = std::move(names);
    return result;
}

void MediaPresetCapture::resetCachesForTesting() {
    {
        std::lock_guard lock(ppdCache().lock);
        ppdCache().texts.clear();
    }
    std::lock_guard lock(mediaCache().lock);
    mediaCache().names.clear();
}

MediaPresetCapture::Capture MediaPresetCapture::capture(const PrintTicket& ticket) {
    Capture c;
    c.paper = ticket.paperName.value_or("Custom") + " (" + formatFixed(ticket.paperSize.width, 0) + "x" +
              formatFixed(ticket.paperSize.height, 0) + " pt)";
    if (auto it = ticket.settings.find("MediaType"); it != ticket.settings.end()) {
        c.media = it->second;
        if (auto display = mediaTypeDisplayName(ticket.printerName.value_or(""), it->second)) c.media = *display;
    }
    for (const char* key : {"cupsPrintQuality", "OutputMode", "Resolution"}) {
        if (auto it = ticket.settings.find(key); it != ticket.settings.end()) {
            c.quality = it->second;
            break;
        }
    }
    return c;
}

std::vector<std::string> MediaPresetCapture::driftMessages(const MediaPreset& preset, const PrintTicket& ticket) {
    const Capture c = capture(ticket);
    const std::string printer = ticket.printerName.value_or("");
    std::vector<std::string> messages;
    if (preset.paperSize && *preset.paperSize != c.paper)
        messages.push_back("Paper was " + quoted(*preset.paperSize) + ", the ticket now reads " + quoted(c.paper) +
                           ".");
    if (preset.mediaName && *preset.mediaName != c.media.value_or("")) {
        const std::string stored = mediaTypeDisplayName(printer, *preset.mediaName).value_or(*preset.mediaName);
        if (stored != c.media.value_or(""))
            messages.push_back("Media type was " + quoted(stored) + ", the ticket now reads " +
                               c.media.value_or("not set") + ".");
    }
    if (preset.quality && *preset.quality != c.quality.value_or(""))
        messages.push_back("Quality was " + quoted(*preset.quality) + ", the ticket now reads " +
                           c.quality.value_or("not set") + ".");
    if (ticket.printerName && !CupsPrinters::current()->hasQueue(*ticket.printerName))
        messages.push_back("Printer " + quoted(*ticket.printerName) + " is not available on this computer.");
    return messages;
}

}  // namespace palomir
