/*
 * Lists the print jobs still pending by running lpstat and keeping each line's first word if it
 * contains a dash; a timeout or an exception gives the empty set, just as an empty listing does.
 */
#include "printqueue/printer_job_lister.h"

#include "platform/foundation/process_runner.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

std::set<std::string> parsePrinterJobIDs(std::string_view output) {
    std::set<std::string> ids;
    if (!isValidUtf8(output)) return ids;
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        // The last line ends at output.size(), so start moves past it and the loop stops.
        start = end + 1;
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        const std::string_view word = line.substr(0, line.find(' '));
        if (word.find('-') != std::string_view::npos) ids.emplace(word);
    }
    return ids;
}

std::set<std::string> LpstatJobLister::currentJobIDs() {
    ProcessRunner lpstat;
    lpstat.executable = "/usr/bin/lpstat";
    lpstat.arguments = {"-o"};
    // Keeps lpstat's output independent of the user's language.
    lpstat.environmentAdditions = {{"LC_ALL", "C"}};
    lpstat.timeout = std::chrono::seconds(30);
    try {
        const ProcessResult result = lpstat.run();
        if (result.timedOut) return {};
        return parsePrinterJobIDs(result.standardOutput);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace palomir
