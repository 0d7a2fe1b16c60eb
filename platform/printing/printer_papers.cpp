/*
 * Finds the papers a queue offers and the paper a new ticket starts with, all in points. For a
 * queue, the page sizes of its PPD come first, and CUPS is asked for the destination's media only
 * when the PPD gives none. The default ticket starts with the locale's paper, and the default
 * destination's own media replaces it when CUPS can name it, so a failed query still leaves a
 * complete ticket.
 */
#include "platform/printing/printer_papers.h"

#include <cups/cups.h>
#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "platform/printing/ppd_document.h"
#include "platform/printing/ppd_source.h"

namespace palomir {

namespace {

// libcups measures media in hundredths of a millimetre, 2540 to the inch: an A4 width of 21000
// becomes about 595.28 points.
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

// The name people know a size by, from its PPD name as libcups' media table has it.
std::string knownName(const std::string& ppdName) {
    if (ppdName == "Letter") return "US Letter";
    if (ppdName == "Legal") return "US Legal";
    return ppdName;
}

// A self-describing media name ("na_letter_8.5x11in") is no name to show; libcups gives it
// back as its own localisation when the printer's strings have none.
std::string mediaDisplayName(const char* localized, const char* media) {
    if (localized && *localized && std::string(localized) != media) return localized;
    // A table entry may lack a PPD name; then the media name itself is shown after all.
    if (pwg_media_t* pwg = pwgMediaForPWG(media); pwg && pwg->ppd) return knownName(pwg->ppd);
    return media;
}

PaperChoice fromMedia(cups_dest_t* dest, cups_dinfo_t* info, const cups_size_t& size) {
    PaperChoice paper;
    paper.keyword = size.media;
    // The cast is needed because the libcups function takes a pointer to non-const.
    const char* text = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, 0, const_cast<cups_size_t*>(&size));
    paper.displayName = mediaDisplayName(text, size.media);
    paper.size = {size.width * kPointsPerHundredthMm, size.length * kPointsPerHundredthMm};
    const double left = size.left * kPointsPerHundredthMm;
    const double bottom = size.bottom * kPointsPerHundredthMm;
    // The four margins are measured inward from the edges. A4 with 300 on each side has a left
    // edge at about 8.5 points and a width of 595.28 - 8.5 - 8.5, about 578.3.
    paper.imageableBounds = {left, bottom, paper.size.width - left - size.right * kPointsPerHundredthMm,
                             paper.size.height - bottom - size.top * kPointsPerHundredthMm};
    paper.fromMediaDatabase = true;
    return paper;
}

}  // namespace

std::vector<PaperChoice> printerPapers(const std::string& queue) {
    std::vector<PaperChoice> papers;
    if (auto text = PpdSource::current()->ppdBytes(queue))
        if (auto ppd = PpdDocument::parse(*text)) {
            for (const auto& s : ppd->pageSizes()) papers.push_back({s.keyword, s.text, s.size, s.imageable, false});
            // A PPD that does not parse or lists no sizes falls through to the CUPS query.
            if (!papers.empty()) return papers;
        }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) return papers;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
        for (int i = 0; i < count; ++i) {
            cups_size_t size;
            if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
                papers.push_back(fromMedia(dest, info, size));
        }
        cupsFreeDestInfo(info);
    }
    // cupsGetNamedDest hands over a single destination, which is freed as an array of one.
    cupsFreeDests(1, dest);
    return papers;
}

PaperChoice localePaper() {
    PaperChoice paper{"Letter", "US Letter", {612, 792}, {18, 18, 576, 756}, false};
    // The C locale names no country (glibc gives it A4): the paper stays US Letter there.
    const char* locale = std::setlocale(LC_PAPER, nullptr);
    const std::string name = locale ? locale : "C";
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return paper;
    // glibc answers these two with a number in place of the string, as locale(1) reads them.
    union {
        const char* string;
        unsigned int word;
    } width{nl_langinfo(_NL_PAPER_WIDTH)}, height{nl_langinfo(_NL_PAPER_HEIGHT)};
    const int w = static_cast<int>(width.word), h = static_cast<int>(height.word);
    // 216 by 279 mm is US Letter in whole millimetres. It keeps the exact 612 by 792 set above,
    // where converting 279 mm directly would give a height of 791.
    if (w > 0 && h > 0 && w < 10000 && h < 10000 && !(std::abs(w - 216) <= 1 && std::abs(h - 279) <= 1)) {
        // Sizes in whole millimetres: the PWG table's size of that name where it has one.
        pwg_media_t* pwg = pwgMediaForSize(w * 100, h * 100);
        const double pw = pwg ? pwg->width : w * 100, ph = pwg ? pwg->length : h * 100;
        // Rounded to whole points: A4 becomes 595 by 842.
        paper.size = {std::round(pw * kPointsPerHundredthMm), std::round(ph * kPointsPerHundredthMm)};
        paper.keyword = pwg && pwg->ppd ? pwg->ppd : "Custom";
        paper.displayName = pwg && pwg->ppd ? knownName(pwg->ppd) : "Custom";
    }
    paper.imageableBounds = {18, 18, paper.size.width - 36, paper.size.height - 36};
    return paper;
}

PrintTicket PrintTicket::applicationDefault() {
    PrintTicket ticket;
    const PaperChoice paper = localePaper();
    ticket.paperName = paper.displayName;
    ticket.paperSize = paper.size;
    ticket.imageableBounds = paper.imageableBounds;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return ticket;
    ticket.printerName = dest->name;
    if (const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options))
        ticket.printerType = model;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        cups_size_t size;
        // Without a usable default size the ticket keeps the locale's paper, though the printer's
        // name is already set.
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) && size.width > 0 &&
            size.length > 0) {
            const PaperChoice paper = fromMedia(dest, info, size);
            // Name, size and bounds are replaced together, so they describe one and the same
            // paper.
            ticket.paperName = paper.displayName;
            ticket.paperSize = paper.size;
            ticket.imageableBounds = paper.imageableBounds;
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return ticket;
}

}  // namespace palomir
