#pragma once

// The reading and writing rules shared by the .vcp and .vdn documents.
//
// Reading is strict: the top level must be an object; text comes only from strings,
// flags only from true/false, lists only from arrays; an integer field takes a JSON
// integer or an integral number within 64 bits (2 and 2.0, not 2.5 or 1e20); a present
// null counts as absent for an optional key and fails for a required one; unknown keys
// are ignored. Failures are DecodingError with the path of the value ("inputs.Gray.K").
//
// Writing is one exact form: pretty printed with two blanks per level, keys in byte
// order at every level, "/" written "\/", numbers in plain decimal without an exponent
// (integral doubles without a fraction, -0 as 0), no newline at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/colour/cielab.h"
#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_writer.h"

namespace palomir::varnel_json {

using Value = nlohmann::json;

// The whole text as a JSON object. Invalid UTF-8, a number beyond a double and
// anything but an object at the top fail.
Value parseObject(std::string_view bytes);

std::string memberPath(std::string_view parent, std::string_view key);
std::string indexPath(std::string_view parent, size_t index);

// The member, or nullptr when it is missing or null.
const Value* optionalMember(const Value& object, const char* key);
// The member; keyNotFound when missing, valueNotFound when null.
const Value& requiredMember(const Value& object, const char* key, std::string_view path);

const Value& object(const Value& value, std::string_view path);
std::string string(const Value& value, std::string_view path);
std::int64_t integer(const Value& value, std::string_view path);
double number(const Value& value, std::string_view path);
bool boolean(const Value& value, std::string_view path);
std::vector<double> numbers(const Value& value, std::string_view path);
std::vector<std::vector<double>> numberRows(const Value& value, std::string_view path);
std::vector<std::string> strings(const Value& value, std::string_view path);
std::vector<CIELab> labs(const Value& value, std::string_view path);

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

Json labsJson(const std::vector<CIELab>& values);

// Writes `key` only when the value is present: an absent field is never null.
template <class T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}
void putOptional(Json& object, const char* key, const std::optional<std::vector<CIELab>>& value);

// The file form of a document; nothing when a number is not finite.
std::optional<std::string> write(Json document);

// Every number token of JSON text rewritten in plain decimal notation, the shortest
// that reads back to the same double; "-0" becomes "0". Strings are left alone.
std::string withPlainDecimalNumbers(std::string json);

}  // namespace palomir::varnel_json
