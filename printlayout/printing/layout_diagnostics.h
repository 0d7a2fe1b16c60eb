#pragma once

#include <functional>
#include <string>

namespace palomir {

// The "[SheetLayout] " and "[Calibration] " lines: the standard output, not the program's
// log. Any thread.
void layoutDiagnostic(const std::string& line);
// Where the lines go instead (tests); empty restores the standard output.
void setLayoutDiagnosticSink(std::function<void(const std::string&)> sink);

}  // namespace palomir
