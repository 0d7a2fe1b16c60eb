// quadinstall's output, whatever it holds, gives a listing and one outcome per curve.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rip/quadtone_rip_installer.h"

// Cuts the output into lines, has them read as a listing, then looks up each listed curve in the
// whole, uncut output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    // The piece after the last newline is kept even when empty, so there is at least one line: a
    // trailing newline adds an empty last entry.
    lines.push_back(output.substr(start));
    auto listing = palomir::installerListing(lines);
    for (const auto& report : listing.mismatchReports)
        if (report.rfind("Inks mismatch in ", 0) != 0) std::abort();
    for (const auto& name : listing.listedCurves) (void)palomir::curveInstallOutcome(name, output);
    (void)palomir::curveInstallOutcome("abc", output);
    return 0;
}
