/*
 * Turns JSON text into typed values, with QLJsonShapeError as the single failure for bad syntax
 * and wrong types alike. parseJsonObject produces the tree, and the opt functions look up a key
 * through jsonField and pass what they find to type checks or to the element readers. Missing and
 * null keys give an empty result, but null inside an array is an error. Returned pointers refer
 * into the parsed tree, so the tree must outlive them and stay unmodified.
 */
#include "preview/ql_json.h"

#include <cmath>

namespace palomir {

QLJson parseJsonObject(std::string_view bytes) {
    QLJson doc;
    try {
        // The library's default parse refuses comments, invalid UTF-8 and numbers too large for a
        // double, and throws subclasses of QLJson::exception for them.
        doc = QLJson::parse(bytes.begin(), bytes.end());
    } catch (const QLJson::exception&) {
        throw QLJsonShapeError{};
    }
    if (!doc.is_object()) throw QLJsonShapeError{};
    return doc;
}

// On a value that is not an object, find() returns end(), so the key simply reads as missing.
const QLJson* jsonField(const QLJson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The check comes first because get<double>() on another type would throw the library's exception,
// which callers expecting QLJsonShapeError would not catch.
double jsonNumber(const QLJson& value) {
    if (!value.is_number()) throw QLJsonShapeError{};
    return value.get<double>();
}

std::vector<double> jsonNumbers(const QLJson& value) {
    if (!value.is_array()) throw QLJsonShapeError{};
    std::vector<double> out;
    out.reserve(value.size());
    for (const QLJson& v : value) out.push_back(jsonNumber(v));
    return out;
}

QLLab jsonLab(const QLJson& value) {
    if (!value.is_object()) throw QLJsonShapeError{};
    const auto required = [&](const char* key) {
        const QLJson* v = jsonField(value, key);
        if (!v) throw QLJsonShapeError{};
        return jsonNumber(*v);
    };
    return {required("L"), required("a"), required("b")};
}

std::optional<std::string> optString(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw QLJsonShapeError{};
    return v->get<std::string>();
}

// Accepts any number with an exact 64-bit signed value: 3 and 3.0 both give 3, while 3.5 and 1e20
// throw.
std::optional<std::int64_t> optInteger(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    // The parser stores non-negative literals as unsigned, and is_number_integer() is true for
    // those too, so this branch takes only negative literals from parsed text.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) throw QLJsonShapeError{};
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        // Integral floats ("3.0") count, as the application's own readers accept them.
        const double d = v->get<double>();
        // The upper bound is exclusive because 2^63 is one more than the largest int64, whereas
        // -2^63 fits exactly. Casting a double outside this range is undefined behaviour.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    throw QLJsonShapeError{};
}

std::optional<std::vector<double>> optNumbers(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    return jsonNumbers(*v);
}

// Rows may differ in length and may be empty; callers that need a fixed width must check it
// themselves.
std::optional<std::vector<std::vector<double>>> optNumberRows(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw QLJsonShapeError{};
    std::vector<std::vector<double>> rows;
    rows.reserve(v->size());
    for (const QLJson& row : *v) rows.push_back(jsonNumbers(row));
    return rows;
}

std::optional<std::vector<std::string>> optStrings(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw QLJsonShapeError{};
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const QLJson& s : *v) {
        if (!s.is_string()) throw QLJsonShapeError{};
        out.push_back(s.get<std::string>());
    }
    return out;
}

std::optional<std::vector<QLLab>> optLabs(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw QLJsonShapeError{};
    std::vector<QLLab> out;
    out.reserve(v->size());
    for (const QLJson& lab : *v) out.push_back(jsonLab(lab));
    return out;
}

const QLJson* optObject(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (v && !v->is_object()) throw QLJsonShapeError{};
    return v;
}

// One element that is not an object, null included, fails the whole array instead of being
// skipped.
std::optional<std::vector<const QLJson*>> optObjects(const QLJson& object, const char* key) {
    const QLJson* v = jsonField(object, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw QLJsonShapeError{};
    std::vector<const QLJson*> out;
    out.reserve(v->size());
    for (const QLJson& element : *v) {
        if (!element.is_object()) throw QLJsonShapeError{};
        out.push_back(&element);
    }
    return out;
}

}  // namespace palomir
