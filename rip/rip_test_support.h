#pragma once

// Shared by the tests of this folder only.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"

namespace palomir::rip_test {

inline std::vector<double> ramp(double top, size_t count = 256) {
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = top * static_cast<double>(i) / static_cast<double>(count - 1);
    return out;
}

inline std::string golden(const std::string& name) {
    return readFile(std::filesystem::path(PALOMIR_TESTDATA_DIR) / "golden" / name);
}

inline std::string jq(const std::vector<std::string>& arguments, const std::string& input) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = arguments;
    runner.standardInput = input;
    ProcessResult result = runner.run();
    if (result.exitStatus != 0) return "jq failed: " + result.standardError;
    return result.standardOutput;
}

// Empty when jq reads the text as JSON whose keys are sorted at every level and that
// holds no null; otherwise what is wrong.
inline std::string jqProblems(const std::string& text) {
    std::string parsed = jq({"-e", "."}, text);
    if (parsed.rfind("jq failed", 0) == 0) return parsed;
    std::string compact = jq({"-c", "."}, text);
    std::string sorted = jq({"-S", "-c", "."}, text);
    if (compact != sorted) return "keys are not sorted";
    std::string nulls = jq({"[.. | select(. == null)] | length"}, text);
    if (nulls != "0\n") return "nulls: " + nulls;
    return {};
}

}  // namespace palomir::rip_test
