/*
 * Runs outside command-line tools so that tests can compare results with an independent program.
 * transiccRows, odWord64 and jqOutput turn a ProcessError into a return value, whereas sqliteCLI
 * and runTool let it escape and record a test failure for a non-zero exit.
 */
#include "platform/testing/tool_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "platform/foundation/process_runner.h"
#include "platform/foundation/unicode_text.h"

namespace palomir::testing {

std::vector<std::vector<double>> transiccRows(const std::vector<std::string>& arguments, const std::string& input) {
    ProcessRunner runner{"transicc", arguments};
    runner.standardInput = input;
    ProcessResult result;
    try {
        result = runner.run();
    } catch (const ProcessError&) {
        return {};
    }
    if (result.exitStatus != 0) return {};
    std::vector<std::vector<double>> rows;
    std::istringstream out(result.standardOutput);
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream values(line);
        std::vector<double> row;
        // Reading stops at the first word that is not a number: "12.5 3 x 4" gives {12.5, 3}, and
        // a line starting with text gives no row.
        for (double v; values >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

std::string odWord64(const std::filesystem::path& file, std::size_t offset) {
    // -An drops od's offset column. The word is read in the machine's byte order, so on a
    // little-endian one the bytes 01 00 00 00 00 00 00 00 print as 0000000000000001.
    ProcessRunner runner{"od", {"-An", "-t", "x8", "-j", std::to_string(offset), "-N", "8", file.string()}};
    ProcessResult result;
    try {
        result = runner.run();
    } catch (const ProcessError&) {
        return {};
    }
    return std::string(trimAsciiEnd(trimAsciiStart(result.standardOutput, kAsciiBlanks), " \t\n"));
}

std::string sqliteCLI(const std::filesystem::path& file, const std::string& sql) {
    const ProcessResult result = ProcessRunner{"sqlite3", {file.string(), sql}}.run();
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.standardOutput;
}

void runTool(const std::filesystem::path& folder, const std::string& tool, std::vector<std::string> arguments) {
    ProcessRunner runner{tool, std::move(arguments)};
    runner.workingDirectory = folder;
    runner.timeout = std::chrono::seconds(60);
    const ProcessResult result = runner.run();
    EXPECT_EQ(result.exitStatus, 0) << tool << ": " << result.standardError;
}

std::string jqOutput(const std::vector<std::string>& arguments, const std::filesystem::path& file) {
    std::vector<std::string> all = arguments;
    all.push_back(file.string());
    ProcessRunner runner{"jq", all};
    ProcessResult result;
    try {
        result = runner.run();
    } catch (const ProcessError& e) {
        // Returned as text, so a comparison in the test fails with the reason in view.
        return std::string("jq failed: ") + e.what();
    }
    if (result.exitStatus != 0) return "jq failed: " + result.standardError;
    return result.standardOutput;
}

}  // namespace palomir::testing
