#pragma once

// The preview's typed reading of JSON: tolerant of missing keys, strict about the types of
// the keys that are present. Every failure is one QLJsonShapeError, which the reader of a
// document kind turns into its own "could not read" error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/ql_colour.h"

namespace palomir {

using QLJson = nlohmann::json;

struct QLJsonShapeError {};

// Parses a document whose top level is an object; anything else (not JSON, another top
// level, a number out of range) throws QLJsonShapeError.
QLJson parseJsonObject(std::string_view bytes);

// The value of `key`, or nullptr when it is missing or null.
const QLJson* jsonField(const QLJson& object, const char* key);

std::optional<std::string> optString(const QLJson& object, const char* key);
std::optional<std::int64_t> optInteger(const QLJson& object, const char* key);
std::optional<std::vector<double>> optNumbers(const QLJson& object, const char* key);
std::optional<std::vector<std::vector<double>>> optNumberRows(const QLJson& object, const char* key);
std::optional<std::vector<std::string>> optStrings(const QLJson& object, const char* key);
std::optional<std::vector<QLLab>> optLabs(const QLJson& object, const char* key);
// An object member; throws when present but not an object.
const QLJson* optObject(const QLJson& object, const char* key);
// An array member whose elements must all be objects.
std::optional<std::vector<const QLJson*>> optObjects(const QLJson& object, const char* key);

// Element readers, for values taken out of maps and arrays.
double jsonNumber(const QLJson& value);
std::vector<double> jsonNumbers(const QLJson& value);
QLLab jsonLab(const QLJson& value);

}  // namespace palomir
