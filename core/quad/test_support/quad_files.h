#pragma once

// .quad files as the tests write and read them back: lines made from a header, comments and
// inks, and the application's model of such lines.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/quad/quad_data_file.h"

namespace palomir::quad_test {

// The value a made-up .quad holds at `step` (0–255) of `channel`.
using QuadValue = std::function<long(std::size_t channel, int step)>;

// A .quad as lines: the header, the comments, then for each ink its marker and 256 values
// (100 a step, plus the channel's index, unless told otherwise).
inline std::vector<std::string> quadLines(
    const std::string& header, const std::vector<std::string>& inks, const std::vector<std::string>& comments = {},
    const QuadValue& value = [](std::size_t channel, int step) { return long(step) * 100 + long(channel); }) {
    std::vector<std::string> lines{header};
    lines.insert(lines.end(), comments.begin(), comments.end());
    for (std::size_t c = 0; c < inks.size(); ++c) {
        lines.push_back("# " + inks[c] + " Curve");
        for (int i = 0; i < 256; ++i) lines.push_back(std::to_string(value(c, i)));
    }
    return lines;
}

// The model the loaders make of a file's lines: the lines kept as read, then parsed.
inline QuadDataFile loadedQuad(const std::vector<std::string>& lines) {
    QuadDataFile file;
    file.rawQuadData = lines;
    file.load(lines);
    return file;
}

// The lines of a text as std::getline splits it (no empty line after a final line feed).
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A .quad file read back by the application's own reader.
inline QuadDataFile readQuad(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return loadedQuad(textLines(text.str()));
}

}  // namespace palomir::quad_test
