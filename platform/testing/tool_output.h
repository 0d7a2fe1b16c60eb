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

// jq's output for `arguments` (options, filter, then the file); "jq failed: " and its error
// when jq is missing or refuses.
std::string jqOutput(const std::vector<std::string>& arguments, const std::filesystem::path& file);

}  // namespace palomir::testing
