/*
 * Parses JSON text into a document and reads typed values out of it, turning each mismatch into an
 * error that carries the value's path. Parsing itself reports failure as an empty result;
 * parseObject turns that into an error. The typed reads check the type before they take the value,
 * so the library's own conversions never decide what is accepted. Paths are plain strings that
 * callers extend by member or index on the way down.
 */
#include "platform/foundation/json_reader.h"

namespace palomir::json_reader {

namespace {

// nlohmann reads "-0" as the signed integer 0 and so loses the sign; every other integer
// without a minus arrives as unsigned, so a signed 0 can only have been "-0".
class SignedZeroKeepingParser : public nlohmann::detail::json_sax_dom_parser<Value> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Value>;
    // The false turns off the base's exceptions: a parse error is recorded and ends the parse with
    // false.
    explicit SignedZeroKeepingParser(Value& root) : Base(root, false) {}
    // Hides the base's method instead of overriding it, so it takes effect only because sax_parse
    // receives the parser as its derived type.
    bool number_integer(Value::number_integer_t value) {
        if (value == 0) return Base::number_float(-0.0, "-0");
        return Base::number_integer(value);
    }
};

// Null is tested first, so a null in place of any expected type is reported as a missing value and
// not as a wrong type.
[[noreturn]] void mismatch(const Value& value, std::string_view path, const char* expected) {
    if (value.is_null()) throw DecodingError::valueNotFound(std::string(path));
    throw DecodingError::typeMismatch(std::string(path), std::string("Expected to decode ") + expected + ".");
}

}  // namespace

std::optional<Value> parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Value root;
    SignedZeroKeepingParser parser(root);
    try {
        // The last argument demands that the whole text is used up, which is what refuses "[1] x".
        if (!Value::sax_parse(text, &parser, Value::input_format_t::json, true)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (parser.is_errored() || root.is_discarded()) return std::nullopt;
    return root;
}

// One pass over the bytes without building anything. This works on UTF-8 because the bytes of a
// multi-byte character are never equal to a quote, backslash or bracket. Closers are not matched
// with their openers; malformed text may pass here and is left for parse to refuse.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

Value parseObject(std::string_view text) {
    auto document = parse(text);
    if (!document) throw DecodingError::dataCorrupted("", "The given data was not valid JSON.");
    if (!document->is_object()) throw DecodingError::typeMismatch("", "Expected to decode a dictionary.");
    return std::move(*document);
}

// "inputs.Gray" and "K" give "inputs.Gray.K"; an empty parent gives just "K", without a leading
// dot.
std::string memberPath(std::string_view parent, std::string_view key) {
    std::string path;
    path.reserve(parent.size() + key.size() + 1);
    path += parent;
    if (!parent.empty()) path += '.';
    path += key;
    return path;
}

std::string indexPath(std::string_view parent, size_t index) {
    std::string path(parent);
    path += '[';
    path += std::to_string(index);
    path += ']';
    return path;
}

// The pointer leads into `object` and is valid only while that document lives unchanged. On a
// value that is no object, find reports nothing, so the member counts as missing.
const Value* optionalMember(const Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Value& requiredMember(const Value& object, const char* key, std::string_view path) {
    auto it = object.find(key);
    const std::string where(path.empty() ? std::string_view(key) : path);
    if (it == object.end()) throw DecodingError::keyNotFound(where);
    if (it->is_null()) throw DecodingError::valueNotFound(where);
    return *it;
}

const Value& object(const Value& value, std::string_view path) {
    if (!value.is_object()) mismatch(value, path, "a dictionary");
    return value;
}

const Value& array(const Value& value, std::string_view path) {
    if (!value.is_array()) mismatch(value, path, "an array");
    return value;
}

std::string string(const Value& value, std::string_view path) {
    if (!value.is_string()) mismatch(value, path, "a string");
    return value.get_ref<const std::string&>();
}

std::int64_t integer(const Value& value, std::string_view path) {
    if (!value.is_number()) mismatch(value, path, "an integer");
    // Only numbers get here, so an empty result means a fraction or a value out of range: 2.5 is
    // dataCorrupted, while "2" has already failed as typeMismatch.
    auto integral = integralNumber(value);
    if (!integral)
        throw DecodingError::dataCorrupted(std::string(path), "The number does not fit in a 64-bit integer.");
    return *integral;
}

double number(const Value& value, std::string_view path) {
    if (!value.is_number()) mismatch(value, path, "a number");
    return value.get<double>();
}

bool boolean(const Value& value, std::string_view path) {
    if (!value.is_boolean()) mismatch(value, path, "a Boolean");
    return value.get<bool>();
}

std::vector<double> numbers(const Value& value, std::string_view path) {
    std::vector<double> out;
    // The array check must come before the loop, because nlohmann iterates over a lone number as
    // if it were a list of one.
    out.reserve(array(value, path).size());
    for (const Value& element : value) {
        // The element path is only worth building on the way to an error.
        if (!element.is_number()) number(element, indexPath(path, out.size()));
        // Each element adds exactly one value, which keeps out.size() equal to the index of the
        // element being read.
        out.push_back(element.get<double>());
    }
    return out;
}

std::vector<std::vector<double>> numberRows(const Value& value, std::string_view path) {
    // The two levels build the path together: list passes "m[1]" for the second row, and numbers
    // extends it to "m[1][0]" for a bad first element.
    return list(value, path, [](const Value& v, std::string_view p) { return numbers(v, p); });
}

std::vector<std::string> strings(const Value& value, std::string_view path) {
    return list(value, path, [](const Value& v, std::string_view p) { return string(v, p); });
}

}  // namespace palomir::json_reader
