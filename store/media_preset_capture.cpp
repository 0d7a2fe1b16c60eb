/*
 * Reads what a printer's PPD offers and switches print tickets between those choices. A printer
 * name is resolved to a CUPS queue, whose PPD bytes are decoded, cut into lines and parsed for
 * colour models, 16-bit options and media names. The answers, a missing PPD among them, are kept
 * in two process-wide caches. The apply functions use these answers to edit the ticket's settings
 * map. The capture side turns a ticket into short texts, which makePreset stores and driftMessages
 * compares with a later ticket.
 */
#include "store/media_preset_capture.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/numbers.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "rip/printer_directory.h"

namespace palomir {

namespace {

// Each cache has its own lock, held only for the lookup or the store: reading and parsing a
// PPD happens outside, so two first requests may both read it and store equal results.
struct PpdCache {
    std::mutex lock;
    // The key is the name the caller passed, not the queue name it resolves to, so two names for
    // one queue fill two entries.
    std::unordered_map<std::string, std::optional<std::string>> texts;  // none: no PPD
    std::unordered_map<std::string, MediaPresetCapture::PPDColorModes> colorModes;
    // A stored none means the PPD was looked at and offers no 16-bit switch, so it is not parsed
    // again.
    std::unordered_map<std::string, std::optional<MediaPresetCapture::PPDBitDepthOption>> bitDepths;
};
struct MediaCache {
    std::mutex lock;
    // Printer name to choice keyword to display name. A printer without a PPD gets an empty inner
    // map, which counts as known.
    std::unordered_map<std::string, std::map<std::string, std::string>> names;
};
PpdCache& ppdCache() {
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive together.
    static PpdCache cache;
    return cache;
}
MediaCache& mediaCache() {
    static MediaCache cache;
    return cache;
}

// The PPD is asked for by the found queue's own name, since the caller's name may be another one.
// No queue, no bytes and a gzip file all end as none.
std::optional<std::string> readPpd(const std::string& printer) {
    auto destination = CupsPrinters::current()->find(printer);
    if (!destination) return std::nullopt;
    auto bytes = PpdSource::current()->ppdBytes(destination->name);
    if (!bytes) return std::nullopt;
    return MediaPresetCapture::decodePpdBytes(*bytes);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// substr stops at the end of the line, so a line shorter than the prefix compares unequal instead
// of throwing.
bool beginsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

std::string trimmed(std::string_view text) { return std::string(trimSpacesAndTabs(text)); }

// A "*ColorModel " line: the keyword before "/" (the whole part before ":" without one) and
// the text after the first ":". None for a line without ":".
struct ColorModelLine {
    std::string keyword;
    std::string translation;  // lower-cased, untrimmed; empty without "/"
    // A view into the line that was parsed, so it must not outlive that line; the other two fields
    // are copies.
    std::string_view code;    // after the first ":"
};
// For example "*ColorModel RGB16/RGB 16 Bit: code" gives the keyword "RGB16", the translation "rgb
// 16 bit" and the code " code".
std::optional<ColorModelLine> colorModelLine(std::string_view line) {
    static constexpr std::string_view prefix = "*ColorModel ";
    if (!beginsWith(line, prefix)) return std::nullopt;
    std::string_view rest = line.substr(prefix.size());
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // The slash is looked for only before the colon, because the code after it may hold slashes of
    // its own.
    std::string_view head = rest.substr(0, colon);
    ColorModelLine parsed;
    parsed.code = rest.substr(colon + 1);
    if (size_t slash = head.find('/'); slash != std::string_view::npos) {
        parsed.keyword = trimmed(head.substr(0, slash));
        parsed.translation = lowerCased(head.substr(slash + 1));
    } else {
        parsed.keyword = trimmed(head);
    }
    return parsed;
}

constexpr std::string_view defaultColorModelPrefix = "*DefaultColorModel:";

// Works in two passes: the first finds the option, the second gathers its choices and picks one
// for on and one for off. "*OpenUI *Depth/16 Bit Output: Boolean" with the choices "True/On" and
// "False/Off" gives the keyword "Depth", off "False" and on "True".
std::optional<MediaPresetCapture::PPDBitDepthOption::VendorSwitch> vendorSwitch(const std::vector<std::string>& lines) {
    static constexpr std::string_view openUI = "*OpenUI *";
    // Only the first option whose translation names 16 bits is looked at.
    std::optional<size_t> start;
    std::string keyword;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!beginsWith(line, openUI)) continue;
        std::string_view rest = line.substr(openUI.size());
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos) continue;
        size_t slash = rest.substr(0, colon).find('/');
        if (slash == std::string_view::npos) continue;
        const std::string translation = lowerCased(rest.substr(slash + 1, colon - slash - 1));
        // The two pieces are tested separately, so "16-bit", "16 Bit" and "Bits: 16" style
        // wordings do not depend on what stands between them.
        if (!contains(translation, "16") || !contains(translation, "bit")) continue;
        keyword = trimmed(rest.substr(0, slash));
        start = i + 1;
        break;
    }
    if (!start) return std::nullopt;
    struct Choice {
        std::string keyword;
        std::string probe;
    };
    std::vector<Choice> choices;
    // The trailing space keeps an option "Depth" from taking the lines of an option "DepthMode".
    const std::string choicePrefix = "*" + keyword + " ";
    for (size_t i = *start; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Choices count only up to the end of this option; a line with the same prefix further
        // down is not part of it.
        if (beginsWith(line, "*CloseUI")) break;
        if (!beginsWith(line, choicePrefix)) continue;
        std::string_view rest = line.substr(choicePrefix.size());
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view head = rest.substr(0, colon);
        std::string choice;
        std::string text;
        if (size_t slash = head.find('/'); slash != std::string_view::npos) {
            choice = trimmed(head.substr(0, slash));
            text = trimmed(head.substr(slash + 1));
        } else {
            choice = text = trimmed(head);
        }
        // The space between the two parts keeps a probe word from forming across the joint, such
        // as "o" followed by "n".
        choices.push_back({choice, lowerCased(choice + " " + text)});
    }
    if (choices.size() < 2) return std::nullopt;
    // Substring probes: a choice "None" holds "on" and so reads as an on choice.
    auto first = [&](std::initializer_list<std::string_view> words) -> const Choice* {
        // The order of the choices decides, not that of the words: the first choice holding any of
        // the words wins.
        for (const auto& c : choices)
            for (auto word : words)
                if (contains(c.probe, word)) return &c;
        return nullptr;
    };
    const Choice* on = first({"on", "true", "1", "16"});
    const Choice* off = first({"off", "false", "0", "8"});
    // One choice can meet both word lists, as "10" holds "1" and "0". A switch needs two different
    // keywords, so such a result is dropped.
    if (!on || !off || on->keyword == off->keyword) return std::nullopt;
    return MediaPresetCapture::PPDBitDepthOption::VendorSwitch{keyword, off->keyword, on->keyword};
}

// The search goes on after the inserted text, so a replacement is never replaced again. `from`
// must not be empty, since an empty piece is found everywhere and the loop would not end.
std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The first choice whose code asks for 16 bits is the on side. Its partner is sought by name and
// then in the PPD's default: for "RGB16" the candidates are "RGB8", "RGB" and the default, in that
// order.
std::optional<std::pair<std::string, std::string>> colorModelPair(const std::vector<std::string>& lines) {
    std::optional<std::string> defaultChoice;
    struct Entry {
        std::string keyword;
        bool sixteenBit;
    };
    std::vector<Entry> entries;
    for (const auto& line : lines) {
        if (beginsWith(line, defaultColorModelPrefix)) {
            defaultChoice = trimmed(std::string_view(line).substr(defaultColorModelPrefix.size()));
        } else if (auto parsed = colorModelLine(line)) {
            // The code decides about 16 bits, not the keyword, so a choice merely named "RGB16"
            // does not count.
            entries.push_back({parsed->keyword, contains(parsed->code, "cupsBitsPerColor 16")});
        }
    }
    auto on = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.sixteenBit; });
    if (on == entries.end()) return std::nullopt;
    // A partner must appear on a line of its own without 16 bits; a name made up by the
    // replacement alone is not enough.
    auto offeredWithout16 = [&](const std::string& keyword) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Entry& e) { return !e.sixteenBit && e.keyword == keyword; });
    };
    for (const std::string& candidate : {replacedAll(on->keyword, "16", "8"), replacedAll(on->keyword, "16", "")}) {
        // A keyword without "16" comes back unchanged from both replacements. Such a candidate is
        // passed over, which leaves only the default.
        if (candidate != on->keyword && offeredWithout16(candidate)) return std::pair{on->keyword, candidate};
    }
    // A keyword offered both with and without 16 bits cannot be its own 8-bit partner.
    if (defaultChoice && *defaultChoice != on->keyword && offeredWithout16(*defaultChoice))
        return std::pair{on->keyword, *defaultChoice};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> MediaPresetCapture::decodePpdBytes(std::string_view bytes) {
    // Compressed PPDs are not unpacked.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
        static_cast<unsigned char>(bytes[1]) == 0x8B)
        return std::nullopt;
    // UTF-8 must be tried first: Latin-1 gives a character to every byte, so it would accept UTF-8
    // text too and garble its accented letters.
    if (isValidUtf8(bytes)) return std::string(bytes);
    return decodeText(bytes, TextEncoding::isoLatin1);
}

std::vector<std::string> MediaPresetCapture::ppdLines(std::string_view text) {
    // PPDs written on other systems end their lines in CR LF or a lone CR: both cut like LF.
    return splitLines(
        text, {.breaks = LineBreaks::newlines, .carriageReturns = CarriageReturns::keep, .dropEmptyLines = true});
}

// Empty text gives the empty value, with no choices and no roles; colorModes relies on that for a
// printer without a PPD.
MediaPresetCapture::PPDColorModes MediaPresetCapture::parseColorModes(std::string_view text) {
    static constexpr std::string_view curveSetPrefix = "*OpenUI *VarnelCurveSet";
    PPDColorModes modes;
    // The roles each choice's lines fit, in the order the choices first appear. A line that fits
    // the B&W role fits only that one.
    struct Fits {
        std::string keyword;
        bool blackAndWhite = false;
        bool calibration = false;
    };
    std::vector<Fits> fits;
    for (const auto& line : ppdLines(text)) {
        if (beginsWith(line, defaultColorModelPrefix)) {
            // A repeated default line overwrites the earlier one.
            modes.defaultChoice = trimmed(std::string_view(line).substr(defaultColorModelPrefix.size()));
            continue;
        }
        if (beginsWith(line, curveSetPrefix)) {
            modes.hasVarnelCurveSet = true;
            continue;
        }
        auto parsed = colorModelLine(line);
        if (!parsed) continue;
        // Every choice is recorded, with or without a role, because normalizeColorModel checks
        // tickets against this set.
        modes.choices.insert(parsed->keyword);
        auto fit = std::find_if(fits.begin(), fits.end(), [&](const Fits& f) { return f.keyword == parsed->keyword; });
        // A push into the vector may move its elements, so the iterator is taken from insert and
        // used only within this pass.
        if (fit == fits.end()) fit = fits.insert(fits.end(), Fits{parsed->keyword});
        // Keywords are compared in upper case and translations in the lower case colorModelLine
        // gave them, so the PPD's own spelling does not matter.
        const std::string upper = upperCased(parsed->keyword);
        if (beginsWith(upper, "ABW") || contains(parsed->translation, "advanced b&w") ||
            contains(parsed->translation, "advanced black"))
            fit->blackAndWhite = true;
        else if (contains(upper, "CAL") || contains(parsed->translation, "calibrat"))
            fit->calibration = true;
    }
    // The first fitting choice takes each role. A choice listed twice whose lines fit both roles
    // takes neither: switching it on for one would switch on the other as well.
    for (const auto& fit : fits) {
        if (fit.blackAndWhite && fit.calibration) continue;
        if (fit.blackAndWhite && !modes.blackAndWhite) modes.blackAndWhite = fit.keyword;
        if (fit.calibration && !modes.calibration) modes.calibration = fit.keyword;
    }
    return modes;
}

// The two ways of switching are looked for independently, and a PPD may have either or both.
std::optional<MediaPresetCapture::PPDBitDepthOption> MediaPresetCapture::parseBitDepthOption(std::string_view text) {
    const auto lines = ppdLines(text);
    PPDBitDepthOption option;
    option.vendorSwitch = vendorSwitch(lines);
    if (auto pair = colorModelPair(lines)) {
        option.colorModelOn = pair->first;
        option.colorModelOff = pair->second;
    }
    // colorModelOn and colorModelOff are set together above, so testing one of them is enough.
    if (!option.vendorSwitch && !option.colorModelOn) return std::nullopt;
    return option;
}

// "*MediaType Matte1/Fine Matte: code" maps "Matte1" to "Fine Matte". A line without a translation
// is skipped, so callers fall back to the keyword, and for a repeated keyword the last line
// counts.
std::map<std::string, std::string> MediaPresetCapture::parseMediaTypeNames(std::string_view text) {
    static constexpr std::string_view prefix = "*MediaType ";
    std::map<std::string, std::string> names;
    // The vector from ppdLines lives until the loop ends, so the views into its strings hold; what
    // goes into the map is copied.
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
        // The inner scope must end before the read. The mutex is not recursive, so taking it again
        // below while still holding it would block for good.
        std::lock_guard lock(cache.lock);
        auto it = cache.texts.find(printer);
        if (it != cache.texts.end()) return it->second;
    }
    auto text = readPpd(printer);
    std::lock_guard lock(cache.lock);
    // A none is stored as well, so a queue that appears later under this name still counts as
    // having no PPD until the caches are cleared.
    cache.texts[printer] = text;
    return text;
}

// Reads the PPD afresh on each call, past the text cache; mediaTypeDisplayName keeps the parsed
// result instead.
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
            // A known printer is answered from the map even when it lacks the choice, so an
            // unknown choice causes no new read.
            if (found == it->second.end()) return std::nullopt;
            return found->second;
        }
    }
    auto names = mediaTypeNames(printer);
    std::optional<std::string> result;
    // The answer is copied out before the map is moved into the cache, because `names` cannot be
    // relied on after that.
    if (auto found = names.find(choice); found != names.end()) result = found->second;
    std::lock_guard lock(cache.lock);
    cache.names[printer] = std::move(names);
    return result;
}

// An empty printer name is not turned away here: ppdText gives none for it, and the empty value is
// cached under that name.
MediaPresetCapture::PPDColorModes MediaPresetCapture::colorModes(const std::string& printer) {
    PpdCache& cache = ppdCache();
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.colorModes.find(printer);
        if (it != cache.colorModes.end()) return it->second;
    }
    // ppdText takes the lock itself; no lock is held while it reads.
    PPDColorModes modes = parseColorModes(ppdText(printer).value_or(""));
    std::lock_guard lock(cache.lock);
    cache.colorModes[printer] = modes;
    return modes;
}

std::optional<MediaPresetCapture::PPDBitDepthOption> MediaPresetCapture::bitDepthOption(const std::string& printer) {
    if (printer.empty()) return std::nullopt;
    PpdCache& cache = ppdCache();
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.bitDepths.find(printer);
        if (it != cache.bitDepths.end()) return it->second;
    }
    std::optional<PPDBitDepthOption> option;
    // ppdText locks the same mutex, so this call has to stand between the two locked sections.
    if (auto text = ppdText(printer)) option = parseBitDepthOption(*text);
    std::lock_guard lock(cache.lock);
    cache.bitDepths[printer] = option;
    return option;
}

// With the choices "Gray" and "RGB" and the default "RGB", a ticket set to "CMYK" becomes "RGB".
// If the default were "Photo", which is not offered, the setting would be removed.
bool MediaPresetCapture::normalizeColorModel(PrintTicket& ticket, const std::string& printer) {
    const PPDColorModes modes = colorModes(printer);
    // Without any known choice there is nothing to judge the setting by, so it stays.
    if (modes.choices.empty()) return false;
    auto it = ticket.settings.find("ColorModel");
    if (it == ticket.settings.end() || modes.choices.count(it->second)) return false;
    if (modes.defaultChoice && modes.choices.count(*modes.defaultChoice))
        it->second = *modes.defaultChoice;
    else
        ticket.settings.erase(it);
    return true;
}

// The first lock is released before the second is taken, so the two are never held together and no
// lock order has to be kept.
void MediaPresetCapture::resetCachesForTesting() {
    {
        std::lock_guard lock(ppdCache().lock);
        ppdCache().texts.clear();
        ppdCache().colorModes.clear();
        ppdCache().bitDepths.clear();
    }
    std::lock_guard lock(mediaCache().lock);
    mediaCache().names.clear();
}

namespace {

void setSetting(PrintTicket& ticket, const std::string& key, const std::string& value) { ticket.settings[key] = value; }

std::optional<std::string> setting(const PrintTicket& ticket, const std::string& key) {
    auto it = ticket.settings.find(key);
    if (it == ticket.settings.end()) return std::nullopt;
    return it->second;
}

// Into the choice, or back out of it to the PPD's default; a ticket holding another choice
// is left alone when switching off.
void applyColorModelChoice(bool on, PrintTicket& ticket, const std::string& choice,
                           const std::optional<std::string>& defaultChoice) {
    if (on) {
        setSetting(ticket, "ColorModel", choice);
        return;
    }
    // An absent setting compares unequal to the choice, so a ticket without a colour model is left
    // alone too.
    if (setting(ticket, "ColorModel") != choice) return;
    if (defaultChoice)
        setSetting(ticket, "ColorModel", *defaultChoice);
    else
        ticket.settings.erase("ColorModel");
}

}  // namespace

void MediaPresetCapture::applyCalibrationMode(bool on, PrintTicket& ticket, const std::string& printer) {
    const PPDColorModes modes = colorModes(printer);
    if (!modes.calibration) return;
    applyColorModelChoice(on, ticket, *modes.calibration, modes.defaultChoice);
    // Switching off touches only the colour model; the curve settings written below keep their
    // values.
    if (!on) return;
    // A QuadToneRIP calibration print runs without curves.
    if (beginsWith(upperCased(*modes.calibration), "QT"))
        for (const char* key : {"ripCurve1", "ripCurve2", "ripCurve3"}) setSetting(ticket, key, "-");
    // Written only when the PPD has this option, so other queues do not get a setting they do not
    // know.
    if (modes.hasVarnelCurveSet) setSetting(ticket, "VarnelCurveSet", "None");
}

void MediaPresetCapture::applyAdvancedBlackAndWhite(bool on, PrintTicket& ticket, const std::string& printer) {
    const PPDColorModes modes = colorModes(printer);
    // Without a fitting choice the ticket stays as it is, and the caller gets no sign of it.
    if (!modes.blackAndWhite) return;
    applyColorModelChoice(on, ticket, *modes.blackAndWhite, modes.defaultChoice);
}

void MediaPresetCapture::applySixteenBit(bool on, PrintTicket& ticket, const std::string& printer) {
    // Must come first: a colour model left from another printer would count as a third model below
    // and stop the switch. With the pair "RGB16" and "RGB" and the default "RGB", a ticket set to
    // "CMYK" first becomes "RGB" and can then go to "RGB16". The change stays even if a later step
    // returns early.
    normalizeColorModel(ticket, printer);
    const auto option = bitDepthOption(printer);
    if (!option) return;
    const bool hasPair = option->colorModelOn && option->colorModelOff;
    if (hasPair) {
        // A third colour model (Advanced B&W, calibration) is not ours to switch.
        const auto current = setting(ticket, "ColorModel");
        // A ticket without a colour model matches neither side and also stops here, before the
        // vendor option is written.
        if (current != option->colorModelOn && current != option->colorModelOff) return;
    }
    // Where a driver has both ways, both are set in the same call, so the option and the colour
    // model agree on the depth.
    if (const auto& vendor = option->vendorSwitch)
        setSetting(ticket, vendor->keyword, on ? vendor->onChoice : vendor->offChoice);
    if (hasPair) setSetting(ticket, "ColorModel", on ? *option->colorModelOn : *option->colorModelOff);
}

std::string MediaPresetCapture::printerType(const PrintTicket& ticket) {
    if (ticket.printerName)
        if (auto destination = CupsPrinters::current()->find(*ticket.printerName)) return destination->makeAndModel;
    // Empty when no queue was found and the ticket recorded no type; applyColorMatching tests for
    // that.
    return ticket.printerType.value_or("");
}

void MediaPresetCapture::applyColorMatching(PrintTicket& ticket, bool applicationMatching, bool advancedBlackAndWhite) {
    applyColorMatching(ticket, applicationMatching, advancedBlackAndWhite, *PPDFilterProbe::shared());
}

// The switch only picks a mode and the profile keys to drop; the ticket is changed after it, in
// one place. For quadToneRIP and varnelRIP the driver alone decides, and the two flags are not
// looked at.
void MediaPresetCapture::applyColorMatching(PrintTicket& ticket, bool applicationMatching, bool advancedBlackAndWhite,
                                            PPDFilterProbe& probe) {
    static constexpr const char* vendor = "AP_VendorColorMatching";
    static constexpr const char* application = "AP_ApplicationColorMatching";
    const std::string type = printerType(ticket);
    const PrinterDriverKind kind = PrinterDriverKind::classify(type, probe);
    // Stays in force for the last two kinds when neither flag is set; no key is removed then, so a
    // custom profile in the ticket survives.
    const char* mode = "AP_ColorSyncColorMatching";
    std::vector<const char*> removed;
    const std::vector<const char*> allProfileKeys(customProfileKeys.begin(), customProfileKeys.end());
    switch (kind.kind) {
    case PrinterDriverKind::Case::quadToneRIP:
        mode = vendor;
        removed = {"PMCustomProfileDictionaryStr"};
        break;
    case PrinterDriverKind::Case::varnelRIP: {
        bool vendorMatching = false;
        if (!type.empty()) {
            // The headers are kept in a local so that the iterator below stays valid. A type
            // without a header counts as having no vendor matching.
            const auto headers = probe.headersByNickName();
            auto it = headers.find(type);
            vendorMatching = it != headers.end() && it->second.hasVendorColorMatchingName;
        }
        mode = vendorMatching ? vendor : application;
        // Vendor matching drops one key and leaves APCustomColorMatchingProfile in the ticket;
        // application matching drops both.
        removed = vendorMatching ? std::vector<const char*>{"PMCustomProfileDictionaryStr"} : allProfileKeys;
        break;
    }
    case PrinterDriverKind::Case::umbragraph:
    case PrinterDriverKind::Case::standard:
        // Black and white is tested first, so it wins when both flags are set.
        if (advancedBlackAndWhite) {
            mode = vendor;
            removed = allProfileKeys;
        } else if (applicationMatching) {
            mode = application;
            removed = allProfileKeys;
        }
        break;
    }
    setSetting(ticket, "AP_ColorMatchingMode", mode);
    // Erasing a key the ticket does not hold does nothing, so no check is needed.
    for (const char* key : removed) ticket.settings.erase(key);
}

MediaPreset MediaPresetCapture::makePreset(const std::string& name, const PrintTicket& ticket,
                                           std::optional<std::string> profile, std::optional<std::string> intent) {
    // The preset gets the same texts that driftMessages later compares, with the media as its
    // display name where the PPD has one.
    const Capture c = capture(ticket);
    MediaPreset preset;
    preset.name = name;
    preset.paperSize = c.paper;
    preset.mediaName = c.media;
    preset.quality = c.quality;
    preset.profile = std::move(profile);
    preset.intent = std::move(intent);
    // Our own versioned ticket document: the blob is read back strictly, never as an
    // archive whose classes come from the data.
    if (auto bytes = ticket.encode()) preset.vendorBlob = Blob(bytes->begin(), bytes->end());
    return preset;
}

std::optional<PrintTicket> MediaPresetCapture::unarchiveSettings(const MediaPreset& preset) {
    if (!preset.vendorBlob) return std::nullopt;
    const auto& blob = *preset.vendorBlob;
    // The view only borrows the preset's bytes, which stay in place during the call.
    return PrintTicket::decode(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
}

void MediaPresetCapture::copyPrintInfo(const PrintTicket& from, PrintTicket& to) {
    // Works on a copy so that the destination's printer can still be read before `to` is
    // overwritten.
    PrintTicket copy = from;
    // A ticket always has a printer; one that names none leaves the destination's. An absent
    // paper name is a custom paper, so it is copied like the size.
    if (!copy.printerName) {
        // Name and type go together, so the ticket does not pair one printer's name with the type
        // of another.
        copy.printerName = to.printerName;
        copy.printerType = to.printerType;
    }
    to = std::move(copy);
}

MediaPresetCapture::Capture MediaPresetCapture::capture(const PrintTicket& ticket) {
    Capture c;
    // A ticket named "Letter" of 612 by 792 points reads "Letter (612x792 pt)"; without a name it
    // reads "Custom (612x792 pt)".
    c.paper = ticket.paperName.value_or("Custom") + " (" + formatFixed(ticket.paperSize.width, 0) + "x" +
              formatFixed(ticket.paperSize.height, 0) + " pt)";
    if (auto it = ticket.settings.find("MediaType"); it != ticket.settings.end()) {
        c.media = it->second;
        // The keyword set above stays when the printer is unknown or its PPD has no name for the
        // choice.
        if (auto display = mediaTypeDisplayName(ticket.printerName.value_or(""), it->second)) c.media = *display;
    }
    // The first key present wins, so "Resolution" is used only when the other two are absent.
    for (const char* key : {"cupsPrintQuality", "OutputMode", "Resolution"}) {
        if (auto it = ticket.settings.find(key); it != ticket.settings.end()) {
            c.quality = it->second;
            break;
        }
    }
    return c;
}

// Only fields the preset holds are compared; one it lacks never gives a message. An empty list
// means no difference was found.
std::vector<std::string> MediaPresetCapture::driftMessages(const MediaPreset& preset, const PrintTicket& ticket) {
    const Capture c = capture(ticket);
    const std::string printer = ticket.printerName.value_or("");
    std::vector<std::string> messages;
    if (preset.paperSize && *preset.paperSize != c.paper)
        messages.push_back("Paper was " + quoted(*preset.paperSize) + ", the ticket now reads " + quoted(c.paper) +
                           ".");
    if (preset.mediaName && *preset.mediaName != c.media.value_or("")) {
        // The stored text may be a PPD keyword instead of a display name. A stored "Matte1" is
        // looked up first, and if this printer calls it "Fine Matte" and the ticket reads the
        // same, there is no message.
        const std::string stored = mediaTypeDisplayName(printer, *preset.mediaName).value_or(*preset.mediaName);
        if (stored != c.media.value_or(""))
            messages.push_back("Media type was " + quoted(stored) + ", the ticket now reads " +
                               c.media.value_or("not set") + ".");
    }
    // An absent quality compares as empty text but is shown as "not set".
    if (preset.quality && *preset.quality != c.quality.value_or(""))
        messages.push_back("Quality was " + quoted(*preset.quality) + ", the ticket now reads " +
                           c.quality.value_or("not set") + ".");
    // This check does not depend on the preset, and a ticket that names no printer passes it.
    if (ticket.printerName && !CupsPrinters::current()->hasQueue(*ticket.printerName))
        messages.push_back("Printer " + quoted(*ticket.printerName) + " is not available on this computer.");
    return messages;
}

}  // namespace palomir
