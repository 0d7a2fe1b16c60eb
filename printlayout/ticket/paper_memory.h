#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/json_writer.h"
#include "platform/printing/print_ticket.h"

namespace palomir {

// "8.5 × 11 in": a paper size in points, in inches with four significant digits, whatever
// the locale.
std::string paperSizeText(double width, double height);

// The last paper of the layout's ticket, on any printer and per printer, kept in the
// settings across launches.
struct PaperMemory {
    struct Entry {
        std::string printerName;                      // the queue name
        std::optional<std::string> paperName;         // the "PageSize" keyword
        std::optional<std::string> paperDisplayName;  // the ticket's paper name
        double portraitWidth = 0;                     // the shorter side, points
        double portraitHeight = 0;                    // the longer side
        bool isLandscape = false;
        std::optional<std::string> pageFormat;  // the flattened page format
        bool operator==(const Entry&) const = default;

        // None without "printer", "width" or "height"; a value of another type is absent.
        static std::optional<Entry> fromJson(const Json& dictionary);
        Json toJson() const;
        // The ticket already holds this paper: by keyword when both have one, else by size
        // within a point.
        bool matches(const PrintTicket& ticket) const;
        std::string displayText() const;
    };

    static constexpr const char* lastUsedKey = "VarnelPaperMemory.lastUsed";
    static constexpr const char* byPrinterKey = "VarnelPaperMemory.byPrinter";

    static void remember(const PrintTicket& ticket);
    static std::optional<Entry> lastUsed();
    static std::optional<Entry> entry(const std::string& printer);
    // The remembered paper into the ticket; with selectPrinter, its printer first when the
    // queue still exists.
    static void apply(const Entry& entry, PrintTicket& ticket, bool selectPrinter);

    // The ticket's paper, size, imageable bounds and orientation as our own small document.
    static std::string flattenPageFormat(const PrintTicket& ticket);
    // Reads such a document strictly and writes its fields into the ticket; false, and the
    // ticket unchanged, for anything else.
    static bool restorePageFormat(std::string_view data, PrintTicket& ticket);
};

}  // namespace palomir
