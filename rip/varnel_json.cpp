#include "rip/varnel_json.h"

#include <charconv>
#include <cmath>

namespace palomir::varnel_json {

namespace {

[[noreturn]] void mismatch(const Value& value, std::string_view path, const char* expected) {
    if (value.is_null()) throw DecodingError::valueNotFound(std::string(path));
    throw DecodingError::typeMismatch(std::string(path), std::string("Expected to decode ") + expected + ".");
}

}  // namespace

Value parseObject(std::string_view bytes) {
    Value document;
    try {
        document = Value::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError::dataCorrupted("", std::string("The given data was not valid JSON: ") + error.what());
    }
    if (!document.is_object()) throw DecodingError::typeMismatch("", "Expected to decode a dictionary.");
    return document;
}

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

const Value* optionalMember(const Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Value& requiredMember(const Value& object, const char* key, std::string_view path) {
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError::keyNotFound(std::string(path));
    if (it->is_null()) throw DecodingError::valueNotFound(std::string(path));
    return *it;
}

const Value& object(const Value& value, std::string_view path) {
    if (!value.is_object()) mismatch(value, path, "a dictionary");
    return value;
}

std::string string(const Value& value, std::string_view path) {
    if (!value.is_string()) mismatch(value, path, "a string");
    return value.get_ref<const std::string&>();
}

std::int64_t integer(const Value& value, std::string_view path) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            throw DecodingError::dataCorrupted(std::string(path), "The number does not fit in a 64-bit integer.");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 is exactly representable; the range is [-2^63, 2^63).
        if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            throw DecodingError::dataCorrupted(std::string(path), "The number does not fit in a 64-bit integer.");
        return static_cast<std::int64_t>(d);
    }
    mismatch(value, path, "an integer");
}

double number(const Value& value, std::string_view path) {
    if (!value.is_number()) mismatch(value, path, "a number");
    return value.get<double>();
}

bool boolean(const Value& value, std::string_view path) {
    if (!value.is_boolean()) mismatch(value, path, "a Boolean");
    return value.get<bool>();
}

namespace {
template <class T, class Read>
std::vector<T> list(const Value& value, std::string_view path, Read read) {
    if (!value.is_array()) mismatch(value, path, "an array");
    std::vector<T> out;
    out.reserve(value.size());
    size_t index = 0;
    for (const Value& element : value) {
        out.push_back(read(element, indexPath(path, index)));
        ++index;
    }
    return out;
}
}  // namespace

std::vector<double> numbers(const Value& value, std::string_view path) {
    if (!value.is_array()) mismatch(value, path, "an array");
    std::vector<double> out;
    out.reserve(value.size());
    for (const Value& element : value) {
        // The element path is only worth building on the way to an error.
        if (!element.is_number()) number(element, indexPath(path, out.size()));
        out.push_back(element.get<double>());
    }
    return out;
}

std::vector<std::vector<double>> numberRows(const Value& value, std::string_view path) {
    return list<std::vector<double>>(value, path, [](const Value& v, std::string_view p) { return numbers(v, p); });
}

std::vector<std::string> strings(const Value& value, std::string_view path) {
    return list<std::string>(value, path, [](const Value& v, std::string_view p) { return string(v, p); });
}

std::vector<CIELab> labs(const Value& value, std::string_view path) {
    return list<CIELab>(value, path, [](const Value& v, std::string_view p) {
        if (v.is_null()) throw DecodingError::valueNotFound(std::string(p));
        return CIELab::fromJson(v, p);
    });
}

Json labsJson(const std::vector<CIELab>& values) {
    Json out = Json::array();
    for (const CIELab& lab : values) out.push_back(lab.toJson());
    return out;
}

void putOptional(Json& object, const char* key, const std::optional<std::vector<CIELab>>& value) {
    if (value) object[key] = labsJson(*value);
}

namespace {

// Turns -0 into 0 in place (so it is written "0") and tells whether a double may come
// out of the shortest form with an exponent (1e+05, 5e-04); documents without one skip
// the textual rewrite.
bool normalizeNumbers(Json& value) {
    switch (value.type()) {
    case Json::value_t::number_float: {
        double& d = value.get_ref<double&>();
        if (d == 0) {
            d = 0.0;
            return false;
        }
        const double magnitude = std::fabs(d);
        return magnitude >= 1e5 || magnitude < 1e-3;
    }
    case Json::value_t::array:
    case Json::value_t::object: {
        bool found = false;
        for (Json& element : value) found = normalizeNumbers(element) || found;
        return found;
    }
    default: return false;
    }
}

}  // namespace

std::optional<std::string> write(Json document) {
    const bool mayHaveExponents = normalizeNumbers(document);
    std::string text;
    try {
        text = JsonWriter::pretty(document, /*sortedKeys=*/true, /*escapeSlashes=*/true);
    } catch (const JsonWriteError&) {
        return std::nullopt;
    }
    if (!mayHaveExponents) return text;
    return withPlainDecimalNumbers(std::move(text));
}

std::string withPlainDecimalNumbers(std::string text) {
    const std::string_view json = text;
    std::string out;
    size_t copied = 0;  // json[0, copied) is already in out
    size_t i = 0;
    const size_t n = json.size();
    while (i < n) {
        const char c = json[i];
        if (c == '"') {
            for (++i; i < n && json[i] != '"'; ++i)
                if (json[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        const size_t start = i;
        bool exponent = false;
        while (i < n) {
            const char d = json[i];
            if (d == 'e' || d == 'E')
                exponent = true;
            else if (!((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.'))
                break;
            ++i;
        }
        const std::string_view token = json.substr(start, i - start);
        if (!exponent && token != "-0") continue;
        double value = 0;
        auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
        if (parsed.ec != std::errc() || parsed.ptr != token.data() + token.size()) continue;
        out.append(json.substr(copied, start - copied));
        if (value == 0) {
            out += '0';
        } else {
            char buffer[1100];  // the longest fixed double, 5e-324, needs about 770 characters
            auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
            out.append(buffer, written.ptr);
        }
        copied = i;
    }
    if (copied == 0) return text;
    out.append(json.substr(copied));
    return out;
}

}  // namespace palomir::varnel_json
