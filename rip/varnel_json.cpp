/*
 * Converts lists of Lab values to and from JSON and writes documents as text with numbers in plain
 * decimal form. write() first cleans the numbers in the tree, then formats it, and scans the text
 * for exponents only if some number's size makes one possible.
 */
#include "rip/varnel_json.h"

#include <charconv>
#include <cmath>

namespace palomir::varnel_json {

std::vector<CIELab> labs(const json_reader::Value& value, std::string_view path) {
    return json_reader::list(value, path, [](const json_reader::Value& v, std::string_view p) {
        // A null entry is reported as a missing value at its own path before fromJson sees it.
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
    // An absent value adds no key, while an empty list is written as an empty array.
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
        // -0.0 compares equal to 0, so the assignment is what removes the sign.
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
        // The recursive call stands on the left so that it runs for each element; after || it
        // would be skipped once found is true, leaving later -0 values in place.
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
            // Strings are stepped over whole, so a "1e5" inside text is left alone; a backslash
            // skips the next character, so an escaped quote does not end the string.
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
        // Tokens already in plain form are not copied here; they go out later as part of the next
        // stretch of untouched text.
        if (!exponent && token != "-0") continue;
        double value = 0;
        auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
        if (parsed.ec != std::errc() || parsed.ptr != token.data() + token.size()) continue;
        out.append(json.substr(copied, start - copied));
        if (value == 0) {
            out += '0';
        } else {
            char buffer[1100];  // the longest fixed double, 5e-324, needs about 770 characters
            // Gives the shortest digits that read back as the same double, without an exponent:
            // 1e-7 becomes 0.0000001.
            auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
            out.append(buffer, written.ptr);
        }
        copied = i;
    }
    // Zero means no token was rewritten, since a rewrite sets copied to the end of its token.
    if (copied == 0) return text;
    out.append(json.substr(copied));
    return out;
}

}  // namespace palomir::varnel_json
