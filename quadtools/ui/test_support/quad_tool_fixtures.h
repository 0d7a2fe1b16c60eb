#pragma once

// Fixture files of the quad tools and reading back what the windows wrote (a .quad through
// core/quad/test_support/quad_files.h).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/quad/test_support/quad_files.h"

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

}  // namespace palomir::quadtools_test
