#include "platform/printing/printer_papers.h"

#include <cups/cups.h>

#include "platform/printing/ppd_document.h"
#include "platform/printing/ppd_source.h"

namespace palomir {

namespace {

constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

PaperChoice fromMedia(cups_dest_t* dest, cups_dinfo_t* info, const cups_size_t& size) {
    PaperChoice paper;
    paper.keyword = size.media;
    const char* text = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, 0, const_cast<cups_size_t*>(&size));
    paper.displayName = text && *text ? text : size.media;
    paper.size = {size.width * kPointsPerHundredthMm, size.length * kPointsPerHundredthMm};
    const double left = size.left * kPointsPerHundredthMm;
    const double bottom = size.bottom * kPointsPerHundredthMm;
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
    cupsFreeDests(1, dest);
    return papers;
}

PrintTicket PrintTicket::applicationDefault() {
    PrintTicket ticket;
    ticket.paperName = "US Letter";
    ticket.paperSize = {612, 792};
    ticket.imageableBounds = {18, 18, 576, 756};
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return ticket;
    ticket.printerName = dest->name;
    if (const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options))
        ticket.printerType = model;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        cups_size_t size;
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) && size.width > 0 &&
            size.length > 0) {
            const PaperChoice paper = fromMedia(dest, info, size);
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
