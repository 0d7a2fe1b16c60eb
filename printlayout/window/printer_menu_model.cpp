/*
 * Turns the directory's printers into a flat list of menu rows, without touching any widget. A
 * ticket printer that no entry matches comes first, then the online printers, then the offline
 * ones under a header. Both sections run through the same grouping helper, which keeps the input
 * order within a group. The result depends on the arguments alone, so it can be compared row by
 * row.
 */
#include "printlayout/window/printer_menu_model.h"

#include <algorithm>

namespace palomir {

namespace {
using Item = PrinterMenuItem;

// The number is the group's position from the top; addGroups() loops over exactly 0 to 2, so a
// further group needs that bound raised too.
int group(const PrinterDriverKind& kind) {
    switch (kind.kind) {
    case PrinterDriverKind::Case::quadToneRIP:
    case PrinterDriverKind::Case::umbragraph: return 0;
    case PrinterDriverKind::Case::varnelRIP: return 1;
    case PrinterDriverKind::Case::standard: break;
    }
    return 2;
}

Item separator() { return {Item::Kind::separator, {}, {}, false, {}, {}}; }
Item header(std::string text) { return {Item::Kind::header, std::move(text), {}, false, {}, {}}; }

// The entries of one online state in their three groups, separated; false when there were none.
bool addGroups(std::vector<Item>& items, const std::vector<PrinterEntry>& entries, bool online) {
    bool any = false;
    for (int g = 0; g < 3; ++g) {
        bool groupStarted = false;
        for (const PrinterEntry& e : entries) {
            if (e.isOnline != online || group(e.kind) != g) continue;
            // The line is drawn before a group's first printer and only if something precedes it,
            // so an empty group leaves no double line: one quad and one standard printer give
            // quad, line, standard.
            if (!groupStarted && any) items.push_back(separator());
            groupStarted = any = true;
            items.push_back({Item::Kind::printer, e.displayName, {}, true, e.driverDescription, e.queueName});
        }
    }
    return any;
}
}  // namespace

std::vector<PrinterMenuItem> printerMenuModel(const std::vector<PrinterEntry>& entries, const std::string& currentQueue,
                                              bool ripOnly, bool printSystemAnswers) {
    std::vector<Item> items;
    // The ticket holds a queue name; a ticket written by hand may hold a display name.
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const PrinterEntry& e) {
        return e.queueName == currentQueue || e.displayName == currentQueue;
    });
    // An empty queue name means the ticket names no printer, so nothing is reported missing.
    // Otherwise the row stays enabled and carries the queue name, which lets the popup select it.
    if (!currentQueue.empty() && !listed) {
        items.push_back({Item::Kind::printer,
                         currentQueue,
                         ripOnly ? "not a quad printer" : "not available",
                         true,
                         {},
                         currentQueue});
        items.push_back(separator());
    }
    if (entries.empty()) {
        // The silent print system is tested first, because an empty list then says nothing about
        // which printers are installed.
        items.push_back(header(!printSystemAnswers ? "The print system is not running."
                               : ripOnly           ? "No QuadToneRIP or VarnelRIP printers installed"
                                                   : "No printers installed"));
        return items;
    }
    const bool anyOnline = addGroups(items, entries, true);
    if (std::any_of(entries.begin(), entries.end(), [](const PrinterEntry& e) { return !e.isOnline; })) {
        // Without online printers no line is needed: either the header is the first row, or the
        // missing printer's own separator already stands above it.
        if (anyOnline) items.push_back(separator());
        items.push_back(header("Offline"));
        addGroups(items, entries, false);
    }
    return items;
}

}  // namespace palomir
