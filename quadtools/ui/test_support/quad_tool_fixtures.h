#pragma once

// Fixture files of the quad tools and reading back what the windows wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/quad/quad_data_file.h"

namespace palomir::quadtools_test {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(PALOMIR_QUADTOOLS_TESTDATA) / name;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A .quad read by the application's own reader.
inline QuadDataFile readQuad(const std::filesystem::path& path) {
    QuadDataFile file;
    std::istringstream text(readFile(path));
    for (std::string line; std::getline(text, line);) file.rawQuadData.push_back(line);
    file.load(file.rawQuadData);
    return file;
}

}  // namespace palomir::quadtools_test
