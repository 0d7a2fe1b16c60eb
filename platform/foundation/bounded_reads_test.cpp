// Every file our code reads whole is read within the limit of its kind: a FIFO, a device or
// a huge file named like a document is an answer, never a hang or an exhausted memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace palomir {
namespace {

namespace fs = std::filesystem;

// readFile's limit defaults to none, for tests and benchmarks reading their own fixtures;
// product code always names its kind's limit, and reads through nothing else that takes a path whole.
TEST(BoundedReads, EveryReaderInProductCodeNamesItsLimit) {
    const fs::path source(PALOMIR_SOURCE_DIR);
    // readFile( with no comma at its own level: the default limit.
    const std::regex unbounded(R"(\breadFile\((?:[^,()]|\((?:[^()]|\([^()]*\))*\))*\))");
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            if (name.starts_with(".") || name == "build" || name == "test_support" ||
                path == source / "platform/testing" || path == source / "bench")
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = path.extension().string();
        if ((extension != ".cpp" && extension != ".h") || name.ends_with("_test.cpp")) continue;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, unbounded))
                found.push_back(fs::relative(path, source).string() + ":" + std::to_string(number) + ": " + line);
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace palomir
