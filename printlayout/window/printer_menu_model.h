#pragma once

// The print layout's printer menu: what it lists, without widgets, and the popup that shows it.

#include <string>
#include <vector>

#include "rip/printer_directory.h"

namespace palomir {

struct PrinterMenuItem {
    enum class Kind { printer, header, separator };
    Kind kind = Kind::printer;
    std::string title;      // display name, header text, or the queue name of a missing printer
    std::string note;       // shown after the title in parentheses; empty for none
    bool enabled = true;    // headers and separators are not
    std::string toolTip;    // the printer's make-and-model
    std::string queueName;  // empty for headers and separators
    friend bool operator==(const PrinterMenuItem&, const PrinterMenuItem&) = default;
};

// Top to bottom: the ticket's printer when no entry answers to it (titled with its queue
// name, noted "not a quad printer" when only RIP printers are listed, else "not available"),
// the online printers grouped QuadToneRIP and umbragraph, VarnelRIP, standard; then an
// "Offline" section grouped the same way; a header alone when there are no printers at all.
// Entries keep the directory's order within a group. When the print system does not answer,
// the header says so instead.
std::vector<PrinterMenuItem> printerMenuModel(const std::vector<PrinterEntry>& entries, const std::string& currentQueue,
                                              bool ripOnly, bool printSystemAnswers = true);

}  // namespace palomir
