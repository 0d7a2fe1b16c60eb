#pragma once

// Strict reading of JSON documents, shared by every document reader.
//
// The rules: text comes only from strings, flags only from true/false, lists only from
// arrays, objects only from objects; an integer takes a JSON integer or an integral
// number within 64 bits (2 and 2.0, not 2.5 or 1e20); a present null counts as absent for
// an optional key and fails for a required one; unknown keys are ignored. Failures are
// DecodingError with the coding path of the value ("inputs.Gray.K", "jobs[2].images[0]").
// Readers that report no paths leave the path empty.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/decoding_error.h"

namespace palomir::json_reader {

using Value = nlohmann::json;

// The whole text as one JSON value; nullopt for anything the parser refuses (invalid
// UTF-8, a number that overflows a double, NaN or Infinity tokens, trailing garbage). A
// leading UTF-8 byte-order mark is skipped, and "-0" keeps its sign so that every double
// written reads back bit-exact.
std::optional<Value> parse(std::string_view text);
// Whether brackets outside strings nest at most `limit` deep: checked before parsing, so
// that hostile input never takes the parser deep.
bool nestingWithin(std::string_view text, int limit);

// The whole text as a JSON object: dataCorrupted when it is not JSON, typeMismatch when
// the top level is not an object (both at the empty path).
Value parseObject(std::string_view text);

std::string memberPath(std::string_view parent, std::string_view key);
std::string indexPath(std::string_view parent, size_t index);

// The member, or nullptr when it is missing or null.
const Value* optionalMember(const Value& object, const char* key);
// The member; keyNotFound when missing, valueNotFound when null. `path` names it in the
// error (the key itself when empty).
const Value& requiredMember(const Value& object, const char* key, std::string_view path = {});

// An integral JSON number that fits 64 bits: 3, 3.0 and -0, not 3.5, 2^63 or a string.
// For any nlohmann document type (settings are kept in key order).
template <class BasicJson>
std::optional<std::int64_t> integralNumber(const BasicJson& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.template get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.template get<double>();
        // 2^63 is exactly representable; the range is [-2^63, 2^63).
        if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Typed reads. A null is valueNotFound, another type typeMismatch, an integer that is
// not integral or does not fit dataCorrupted.
const Value& object(const Value& value, std::string_view path = {});
const Value& array(const Value& value, std::string_view path = {});
std::string string(const Value& value, std::string_view path = {});
std::int64_t integer(const Value& value, std::string_view path = {});
double number(const Value& value, std::string_view path = {});
bool boolean(const Value& value, std::string_view path = {});
std::vector<double> numbers(const Value& value, std::string_view path = {});
std::vector<std::vector<double>> numberRows(const Value& value, std::string_view path = {});
std::vector<std::string> strings(const Value& value, std::string_view path = {});

// Every element of an array read with `read(element, elementPath)`.
template <class Read>
auto list(const Value& value, std::string_view path, Read read)
    -> std::vector<decltype(read(value, std::string_view{}))> {
    std::vector<decltype(read(value, std::string_view{}))> out;
    out.reserve(array(value, path).size());
    for (const Value& element : value) out.push_back(read(element, indexPath(path, out.size())));
    return out;
}

// Reads `key` of `object` with `read` when present and not null.
template <class Read>
auto optionalField(const Value& object, const char* key, std::string_view parentPath, Read read)
    -> std::optional<decltype(read(object, std::string_view{}))> {
    const Value* member = optionalMember(object, key);
    if (!member) return std::nullopt;
    return read(*member, memberPath(parentPath, key));
}

template <class Read>
auto requiredField(const Value& object, const char* key, std::string_view parentPath, Read read)
    -> decltype(read(object, std::string_view{})) {
    const std::string path = memberPath(parentPath, key);
    return read(requiredMember(object, key, path), path);
}

}  // namespace palomir::json_reader
