#pragma once

#include <set>
#include <string>
#include <string_view>

namespace palomir {

// The print jobs CUPS lists now, by id ("queue-42").
class PrinterJobLister {
public:
    virtual ~PrinterJobLister() = default;
    virtual std::set<std::string> currentJobIDs() = 0;
};

// The first word of each non-empty line of `lpstat -o`, kept when it holds "-"; output
// that is not UTF-8 lists nothing.
std::set<std::string> parsePrinterJobIDs(std::string_view output);

// /usr/bin/lpstat -o, without a shell, in the C locale (CUPS_SERVER kept). A launch
// failure or a time-out of 30 s lists nothing.
class LpstatJobLister : public PrinterJobLister {
public:
    std::set<std::string> currentJobIDs() override;
};

}  // namespace palomir
