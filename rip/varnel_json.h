#pragma once

// The writing rules of the .vcp and .vdn documents, and their Lab lists; reading follows
// json_reader's strict rules.
//
// Writing is one exact form: pretty printed with two blanks per level, keys in byte
// order at every level, "/" written "\/", numbers in plain decimal without an exponent
// (integral doubles without a fraction, -0 as 0), no newline at the end.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"

namespace palomir::varnel_json {

// The Lab values of an array, each read as CIELab::fromJson does.
std::vector<CIELab> labs(const json_reader::Value& value, std::string_view path);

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
