/*
 * Records a view's page and sends it to a CUPS queue as a job, either as CUPS raster or as PDF.
 * runPrint draws the view into a recorder and passes the page to submitPage, which gets the
 * options, PPD, raster header and format from printRoute. The chosen writer then streams its bytes
 * through a sink into the open document. The result is settled from the writer's status, the
 * cancel token and the server's final answer, and a job that was created but did not go through is
 * cancelled on the server.
 */
#include "platform/printing/print_job_submitter.h"

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/printing/cups_printers.h"
#include "platform/printing/cups_raster_page_writer.h"
#include "platform/printing/pdf_page_writer.h"
#include "platform/printing/ppd_source.h"

namespace palomir {

namespace {

// What cupsGetNamedDest reports of the printer itself beside the saved options: its state
// and the defaults cupsd applies to every job anyway. Sent back, print-color-mode=monochrome
// would mark the PPD's 8-bit grey ColorModel and change the raster header under the driver.
bool serverAttribute(const std::string& key) {
    static const char* const defaults[] = {"copies",           "device-uri",     "finishings",
                                           "job-cancel-after", "job-hold-until", "job-priority",
                                           "job-sheets",       "number-up",      "print-color-mode"};
    if (key.rfind("printer-", 0) == 0 || key.rfind("marker-", 0) == 0) return true;
    for (const char* d : defaults)
        if (key == d) return true;
    return false;
}

// The copy count stays out of the merged options because submitPage decides later whether the
// server or the driver makes the copies.
bool neverSent(const std::string& key) {
    return key == "copies" || key.rfind("AP_", 0) == 0 || key.rfind("PM", 0) == 0;
}

// Replaces the value in place, so an option keeps its position and a later source overrides an
// earlier one without leaving a duplicate.
void setOption(PrintOptions& options, const std::string& name, const std::string& value) {
    for (auto& [n, v] : options)
        if (n == name) {
            v = value;
            return;
        }
    options.emplace_back(name, value);
}

// Finds the PPD keyword for the ticket's paper, accepting a difference of one point per side and
// either orientation: a 792 by 612 ticket matches a 612 by 792 size.
std::optional<std::string> pageSizeFor(const PrintTicket& ticket, const PpdDocument& ppd) {
    const auto paper = ticket.paperSize;
    std::vector<PpdDocument::PageSize> matches;
    for (const auto& s : ppd.pageSizes()) {
        const bool same = std::abs(s.size.width - paper.width) <= 1 && std::abs(s.size.height - paper.height) <= 1;
        const bool turned = std::abs(s.size.width - paper.height) <= 1 && std::abs(s.size.height - paper.width) <= 1;
        if (same || turned) matches.push_back(s);
    }
    // Sizes can share dimensions, so the ticket's paper name picks among them. It is compared with
    // the displayed text, not the keyword; if none agrees, the first match in PPD order is taken.
    if (matches.size() > 1 && ticket.paperName)
        for (const auto& s : matches)
            if (s.text == *ticket.paperName) return s.keyword;
    if (!matches.empty()) return matches.front().keyword;
    if (ppd.allowsCustomSizes()) {
        char text[64];
        // Points rounded to hundredths, with %g dropping trailing zeros: 283.4646 by 425.1969
        // becomes Custom.283.46x425.2.
        std::snprintf(text, sizeof text, "Custom.%gx%g", std::round(paper.width * 100) / 100,
                      std::round(paper.height * 100) / 100);
        return std::string(text);
    }
    return std::nullopt;
}

// Reads the leading number and clamps it: "0" gives 1 and "5000" gives 999. Text without a number,
// or one too large for int, makes stoi throw and counts as 1.
int ticketCopies(const PrintTicket& ticket) {
    const auto it = ticket.settings.find("copies");
    if (it == ticket.settings.end()) return 1;
    try {
        return std::clamp(std::stoi(it->second), 1, 999);
    } catch (...) {
        return 1;
    }
}

PrintResult failure(const PrintTicket& ticket, std::string text) {
    PrintResult r;
    r.status = PrintResult::Status::failed;
    r.ticket = ticket;
    r.errorText = std::move(text);
    return r;
}

// libcups keeps just the latest error, so this has to be called before another request replaces
// it.
std::string lastCupsError(const char* fallback) {
    const char* text = cupsLastErrorString();
    return text && *text ? text : fallback;
}

}  // namespace

// Later sources win: saved options, then the ticket's settings, then a PageSize worked out from
// the paper when the settings name none. That size replaces a saved one too; without a PPD or a
// usable size, the saved one stays.
PrintOptions jobOptions(const PrintTicket& ticket, const std::optional<PpdDocument>& ppd,
                        const PrintOptions& savedOptions) {
    PrintOptions options = savedOptions;
    for (const auto& [key, value] : ticket.settings)
        if (!neverSent(key)) setOption(options, key, value);
    if (!ticket.settings.count("PageSize") && ppd)
        if (auto size = pageSizeFor(ticket, *ppd)) setOption(options, "PageSize", *size);
    return options;
}

// Gives, for example, "CUPS raster 8-bit 600x600 dpi".
std::string PrintRoute::sentAs() const {
    if (!raster || !header) return "PDF";
    return "CUPS raster " + std::to_string(header->cupsBitsPerColor) + "-bit " +
           std::to_string(header->HWResolution[0]) + "x" + std::to_string(header->HWResolution[1]) + " dpi";
}

// Applies to a page sent as PDF that is turned into raster further on. A header with 1 bit per
// colour gives 1; 8 bits or more give none.
std::optional<int> PrintRoute::ditheredDepth() const {
    if (raster || !ppd || !(ripQueue || ppd->takesCupsRaster())) return std::nullopt;
    if (!header) return std::nullopt;  // nothing known of what the driver will make of it
    const int bits = static_cast<int>(header->cupsBitsPerColor);
    return bits < 8 ? std::optional<int>(bits) : std::nullopt;
}

// Settles how the page will be sent without creating a job. An empty queue name returns the
// default route before the server is asked anything.
PrintRoute printRoute(const RecordedPage& page, const PrintTicket& ticket) {
    PrintRoute route;
    const std::string queue = ticket.printerName.value_or("");
    if (queue.empty()) return route;
    PrintOptions saved;
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr)) {
        for (int i = 0; i < dest->num_options; ++i)
            if (!serverAttribute(dest->options[i].name))
                saved.emplace_back(dest->options[i].name, dest->options[i].value);
        cupsFreeDests(1, dest);
    }
    // The order matters from here: the PPD is needed to choose a PageSize, the merged options are
    // needed for the header, and the format choice looks at both PPD and header. A queue without a
    // readable PPD goes on with neither.
    if (auto text = PpdSource::current()->ppdBytes(queue)) route.ppd = PpdDocument::parse(*text);
    route.options = jobOptions(ticket, route.ppd, saved);
    route.header = route.ppd ? route.ppd->rasterHeader(route.options) : std::nullopt;
    route.raster = choosePrintFormat(route.ppd, route.header, page) == PrintFormat::cupsRaster;
    return route;
}

PrintResult submitPage(const RecordedPage& page, const PrintTicket& ticket, const std::string& jobTitle,
                       const PrintProgress& progress, const PrintCancelToken& cancel) {
    const std::string queue = ticket.printerName.value_or("");
    if (queue.empty()) return failure(ticket, "No printer was chosen.");
    const std::shared_ptr<CupsPrinters> printers = CupsPrinters::current();
    // A server that does not answer can look like a missing queue, so that case is told apart
    // before the queue is blamed.
    if (!printers->hasQueue(queue)) {
        if (!printers->printSystemAnswers()) return failure(ticket, printSystemNotRunning);
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
        return failure(ticket, lastCupsError("The printer or class does not exist."));
    }

    // Everything that asks the server comes before the job: libcups keeps one connection
    // per thread, and a request while the document streams would break the job.
    PrintRoute route = printRoute(page, ticket);
    const std::optional<PpdDocument>& ppd = route.ppd;
    PrintOptions& options = route.options;
    const std::optional<cups_page_header2_t>& header = route.header;
    const PrintFormat format = route.raster ? PrintFormat::cupsRaster : PrintFormat::pdf;
    logPrintFormat(queue, format, header ? &*header : nullptr);

    const int copies = ticketCopies(ticket);
    // Copies must be made in one place. For three copies, a manual-copies raster driver gets no
    // copies option and the writer is told 3; otherwise the option says 3 and the writer is told
    // 1, since doing both would give nine.
    const bool manualCopies = format == PrintFormat::cupsRaster && ppd->manualCopies();
    if (!manualCopies && copies > 1) setOption(options, "copies", std::to_string(copies));

    cups_option_t* list = nullptr;
    int count = 0;
    for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), jobTitle.c_str(), count, list);
    cupsFreeOptions(count, list);
    if (job <= 0) return failure(ticket, lastCupsError("The job could not be created."));

    const char* mime = format == PrintFormat::cupsRaster ? "application/vnd.cups-raster" : CUPS_FORMAT_PDF;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, jobTitle.c_str(), mime, 1) != HTTP_STATUS_CONTINUE) {
        // The error text is taken before the cancel request, which would overwrite it. The job
        // already exists at this point, so it has to be cancelled rather than left without a
        // document.
        auto result = failure(ticket, lastCupsError("The document could not be sent."));
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
        return result;
    }
    const PrintByteSink sink = [](const void* data, std::size_t size) {
        return cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size) == HTTP_STATUS_CONTINUE;
    };
    // progress may be empty, so it is tested before it is called; the cancel token is read after
    // the report.
    const PrintBandProgress bands = [&](double fraction) {
        if (progress) progress(fraction);
        return !cancel.isCancelled();
    };
    const PrintWriteStatus written = format == PrintFormat::cupsRaster
                                         ? CupsRasterPageWriter::write(page, ticket, *header, ppd->landscapeTurn(),
                                                                       manualCopies ? copies : 1, sink, bands)
                                         : PdfPageWriter::write(page, ticket, sink, bands);
    // The document is finished whatever the writer returned, because the request must end before a
    // cancel can go out on the same connection.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
    // Kept now, since the cancel below is a new request and would replace the message.
    const std::string finishText = lastCupsError("The printer did not accept the job.");

    PrintResult result;
    result.ticket = ticket;
    result.jobID = job;
    result.sentAs = route.sentAs();
    // Cancellation is tested first and the token is read again, so a cancel that arrives after the
    // last band still withdraws the job. In the next branch, IPP codes up to
    // IPP_STATUS_OK_EVENTS_COMPLETE are the successful ones, and a writer failure takes precedence
    // over the server's message.
    if (written == PrintWriteStatus::stopped || cancel.isCancelled()) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
        result.status = PrintResult::Status::cancelled;
    } else if (written == PrintWriteStatus::failed || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
        result.status = PrintResult::Status::failed;
        result.errorText = written == PrintWriteStatus::failed ? "The page could not be encoded." : finishText;
    } else {
        result.status = PrintResult::Status::printed;
    }
    return result;
}

PrintResult runPrint(PrintView& view, const PrintTicket& ticket, const std::string& jobTitle,
                     const PrintProgress& progress, const PrintCancelToken& cancel) {
    // The page outlives the block below, while the ticket and graphics scopes end with it. Sending
    // therefore works from the recording and does not draw the view again.
    RecordedPage page;
    {
        // The ticket is made current before the view is asked anything, so that both the page
        // range query and the drawing run under it.
        CurrentPrintTicketScope current(&ticket);
        view.knowsPageRange();
        PageRecorder recorder(view.bounds());
        PrintGraphicsContext::Scope scope(&recorder);
        view.drawRect(view.bounds());
        page = recorder.takePage();
    }
    return submitPage(page, ticket, jobTitle, progress, cancel);
}

}  // namespace palomir
