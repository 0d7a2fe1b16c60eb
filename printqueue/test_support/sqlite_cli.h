#pragma once

// The real sqlite3 tool, which the print history's and queue's tests check the store with.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/process_runner.h"

namespace palomir::testing {

// Runs sqlite3 on the file; answers its standard output.
inline std::string sqlite(const std::filesystem::path& file, const std::string& sql) {
    ProcessRunner runner;
    runner.executable = "sqlite3";
    runner.arguments = {file.string(), sql};
    const ProcessResult result = runner.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.standardOutput;
}

}  // namespace palomir::testing
