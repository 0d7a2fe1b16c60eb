#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace palomir::testing {

// Runs Little CMS's own converter over `input` (one colour per line) and returns each
// output line that holds numbers; empty when transicc is missing or fails.
std::vector<std::vector<double>> transiccRows(const std::vector<std::string>& arguments, const std::string& input);

// The eight bytes at `offset` of a file as od prints one 64-bit word ("-t x8"), so
// binary headers are checked by a reader other than our own.
std::string odWord64(const std::filesystem::path& file, std::size_t offset);

// The real sqlite3 tool's standard output for `sql` on the file; a test failure when it
// does not exit 0.
std::string sqliteCLI(const std::filesystem::path& file, const std::string& sql);

// Runs the tool in `folder` for at most a minute; a test failure naming the tool and its
// error output when it does not exit 0.
void runTool(const std::filesystem::path& folder, const std::string& tool, std::vector<std::string> arguments);

// jq's output for `arguments` (options, filter, then the file); "jq failed: " and its error
// when jq is missing or refuses.
std::string jqOutput(const std::vector<std::string>& arguments, const std::filesystem::path& file);

}  // namespace palomir::testing
