/*
 * Parses JSON text into a tree and takes typed values out of it, refusing any value of the wrong
 * type. A failed parse gives nullopt, while the accessors throw DecodingError with a path that
 * names the place. The list readers build on the single-value ones and add an index to the path at
 * each level. The accessors hold no state, so a decoder can call them in any order on a parsed
 * tree.
 */
#include "profiles/documents/strict_json.h"

#include <cmath>

namespace palomir::strict_json {

namespace {

// nlohmann reads "-0" as the signed integer 0 and so loses the sign; every other integer
// without a minus arrives as unsigned, so a signed 0 can only have been "-0".
class SignedZeroKeepingParser : public nlohmann::detail::json_sax_dom_parser<Value> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Value>;
    // Passing false turns exceptions off in the base class, so a syntax error sets a flag that
    // parse checks through is_errored.
    explicit SignedZeroKeepingParser(Value& root) : Base(root, false) {}
    // Hides the base method without being virtual. That works because sax_parse is a template on
    // the handler's type; called through a pointer to Base, the sign of "-0" would be lost again.
    bool number_integer(Value::number_integer_t value) {
        if (value == 0) return Base::number_float(-0.0, "-0");
        return Base::number_integer(value);
    }
};

// Marked noreturn so that number can end its default case here without a return value.
[[noreturn]] void mismatch(std::string_view path, const char* expected) {
    throw DecodingError::typeMismatch(std::string(path), expected);
}

// Nested calls add up: element 3 of row 0 under "quad" is reported as "quad[0][3]".
std::string elementPath(std::string_view path, size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

}  // namespace

std::optional<Value> parse(std::string_view text) {
    // On a text shorter than three bytes substr returns what is there, so short input needs no
    // check of its own.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Value root;
    SignedZeroKeepingParser parser(root);
    try {
        // The final true asks for the end of the text after the value, which is what refuses
        // trailing garbage.
        if (!Value::sax_parse(text, &parser, Value::input_format_t::json, true)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (parser.is_errored() || root.is_discarded()) return std::nullopt;
    return root;
}

const Value* member(const Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Missing and null raise different errors here, while member treats both as absent. The error
// names the key alone, without the path to its object.
const Value& required(const Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError::keyNotFound(key);
    if (it->is_null()) throw DecodingError::valueNotFound(key);
    return *it;
}

const Value& object(const Value& value, std::string_view path) {
    if (!value.is_object()) mismatch(path, "Expected to decode a dictionary.");
    return value;
}

// Integers above 2^53 are rounded to the nearest double: 9007199254740993 gives 9007199254740992.
// Booleans have a type of their own and end in the default case.
double number(const Value& value, std::string_view path) {
    switch (value.type()) {
    case Value::value_t::number_float: return value.get<double>();
    case Value::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case Value::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    default: mismatch(path, "Expected to decode a number.");
    }
}

std::int64_t integer(const Value& value, std::string_view path) {
    // nlohmann counts unsigned values as integers too, so the second test is needed to leave them
    // for the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) mismatch(path, "Number does not fit in an integer.");
        return static_cast<std::int64_t>(u);
    }
    // Floats get here, and other types throw inside number. 3.0 equals its truncation and passes;
    // 3.5 truncates to 3 and is refused. The range test must come before the cast, which is
    // undefined for a value that does not fit.
    double d = number(value, path);
    // 2^63 itself is out of range; -2^63 is in.
    if (!(std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        mismatch(path, "Expected to decode an integer.");
    return static_cast<std::int64_t>(d);
}

std::string string(const Value& value, std::string_view path) {
    if (!value.is_string()) mismatch(path, "Expected to decode a string.");
    return value.get<std::string>();
}

std::vector<double> numbers(const Value& value, std::string_view path) {
    if (!value.is_array()) mismatch(path, "Expected to decode an array.");
    std::vector<double> out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const Value& item = value[i];
        // Checked here although number checks as well, because only this call knows the index: a
        // bad third entry is reported as "path[2]".
        if (!item.is_number()) mismatch(elementPath(path, i), "Expected to decode a number.");
        out.push_back(number(item, path));
    }
    return out;
}

// Rows may be empty or differ in length; only their types are checked.
std::vector<std::vector<double>> numberRows(const Value& value, std::string_view path) {
    if (!value.is_array()) mismatch(path, "Expected to decode an array.");
    std::vector<std::vector<double>> out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) out.push_back(numbers(value[i], elementPath(path, i)));
    return out;
}

std::vector<std::string> strings(const Value& value, std::string_view path) {
    if (!value.is_array()) mismatch(path, "Expected to decode an array.");
    std::vector<std::string> out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) out.push_back(string(value[i], elementPath(path, i)));
    return out;
}

}  // namespace palomir::strict_json
