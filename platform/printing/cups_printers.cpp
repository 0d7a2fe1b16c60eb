/*
 * Lists the CUPS queues and matches them by name. The lookups rest on the virtual destinations(),
 * so an installed list and the libcups one share the same matching. Each lookup asks for the list
 * anew, so a queue that comes or goes is noticed at the next call.
 */
#include "platform/printing/cups_printers.h"

#include <cups/cups.h>

#include "platform/foundation/port.h"

namespace palomir {

bool CupsPrinters::hasQueue(const std::string& name) const {
    for (const auto& d : destinations())
        if (d.name == name) return true;
    return false;
}

std::optional<CupsDestination> CupsPrinters::find(const std::string& nameOrQueue) const {
    for (const auto& d : destinations())
        if (d.displayName == nameOrQueue || d.name == nameOrQueue) return d;
    return std::nullopt;
}

std::string CupsPrinters::displayName(const std::string& queue) const {
    // Returned before any lookup, so an empty name costs no query and cannot match a destination.
    if (queue.empty()) return queue;
    if (const auto destination = find(queue)) return destination->displayName;
    return queue;
}

std::shared_ptr<CupsPrinters> CupsPrinters::current() {
    return Port<CupsPrinters>::shared().currentOrInstall([] { return std::make_shared<LibCupsPrinters>(); });
}

void CupsPrinters::setCurrent(std::shared_ptr<CupsPrinters> printers) {
    Port<CupsPrinters>::shared().set(std::move(printers));
}

std::vector<CupsDestination> LibCupsPrinters::destinations() const {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<CupsDestination> list;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance) continue;  // instances share their queue's printer
        CupsDestination entry;
        entry.name = d.name ? d.name : "";
        const char* info = cupsGetOption("printer-info", d.num_options, d.options);
        // An empty description counts as none too, so a queue is not shown under a blank name.
        entry.displayName = (info && *info) ? info : entry.name;
        const char* model = cupsGetOption("printer-make-and-model", d.num_options, d.options);
        entry.makeAndModel = model ? model : "";
        list.push_back(std::move(entry));
    }
    cupsFreeDests(count, dests);
    return list;
}

bool LibCupsPrinters::printSystemAnswers() const {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // Read straight after the query, before another libcups call can replace it.
    const ipp_status_t status = cupsLastError();
    cupsFreeDests(count, dests);
    // An empty list with another status means a server without queues.
    return count > 0 || status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

}  // namespace palomir
