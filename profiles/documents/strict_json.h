#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/decoding_error.h"

namespace palomir::strict_json {

// The profile documents are read all or nothing: these helpers throw DecodingError at the
// first value of the wrong type, and the document decoders turn that into "no record".

using Value = nlohmann::json;

// The whole text as one JSON value; nullopt for anything nlohmann refuses (a number that
// overflows a double, NaN or Infinity tokens, trailing garbage). A leading UTF-8 byte-order
// mark is skipped, and "-0" keeps its sign so that every double written reads back bit-exact.
std::optional<Value> parse(std::string_view text);

// The member `key` of an object; nullptr when it is missing or null (both mean absent).
const Value* member(const Value& object, const char* key);
// The member, which must be present and not null.
const Value& required(const Value& object, const char* key);

const Value& object(const Value& value, std::string_view path);
double number(const Value& value, std::string_view path);
// Any number whose value is integral and fits in 64 bits: 3 and 3.0, not 3.5.
std::int64_t integer(const Value& value, std::string_view path);
std::string string(const Value& value, std::string_view path);
std::vector<double> numbers(const Value& value, std::string_view path);
std::vector<std::vector<double>> numberRows(const Value& value, std::string_view path);
std::vector<std::string> strings(const Value& value, std::string_view path);

}  // namespace palomir::strict_json
