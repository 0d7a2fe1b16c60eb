#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// The channels of a QuadToneRIP curve file: one name and 256 values per channel.
struct QLQuadFile {
    std::vector<std::string> inkNames;
    std::vector<std::vector<double>> curves;
    std::string headerLine;  // the first line, line ends normalised, untrimmed

    // Reads the whole text of a file; throws QLDocumentError::notAQuadFile().
    static QLQuadFile parse(std::string_view utf8);
};

// Reads a whole trimmed value line as a C-locale strtod number. Lines that are empty, carry
// anything after the number, or give a value that is not finite, do not read.
bool readQuadValue(std::string_view line, double& value);

}  // namespace palomir
