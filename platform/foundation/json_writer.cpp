/*
 * Writes a JSON document as text by walking it recursively and appending to one string. Objects,
 * arrays and scalars share one function, which passes the depth down for indentation; keys and
 * text values share one escaping routine. Anything JSON cannot express raises an error in the
 * middle of the walk. The string is local to the outermost call, so a caller gets a whole document
 * or an exception, never a part.
 */
#include "platform/foundation/json_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

void writeString(std::string& out, const std::string& s, bool escapeSlashes) {
    // Invalid UTF-8 would make a document no JSON reader accepts, so it never gets written.
    if (!isValidUtf8(s)) throw JsonWriteError("A text in the document is not valid UTF-8.");
    out += '"';
    // Reading bytes as unsigned keeps those from 0x80 up out of the control-character branch, so
    // UTF-8 text goes out unescaped.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '/': out += escapeSlashes ? "\\/" : "/"; break;
        default:
            if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void writeValue(std::string& out, const Json& v, const JsonWriter::Options& o, int depth) {
    // Does nothing in compact style, so the code below can call it without asking for the style.
    // At depth 2 it writes a line break and four blanks.
    auto newline = [&](int d) {
        if (!o.pretty) return;
        out += '\n';
        out.append(static_cast<size_t>(d) * 2, ' ');
    };
    switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    // Integers never pass through a double, which could not hold each one above 2^53 exactly.
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: {
        double d = v.get<double>();
        if (!std::isfinite(d)) throw JsonWriteError("A number in the document is not finite.");
        out += formatShortest(d);
        break;
    }
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>(), o.escapeSlashes); break;
    case Json::value_t::array: {
        // Returns early so that pretty style gives "[]" and not two brackets on separate lines.
        if (v.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            writeValue(out, item, o, depth + 1);
        }
        // Back at the array's own depth, so the closing bracket lines up with the line that opened
        // it.
        newline(depth);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            break;
        }
        // Pointers into the document, which is const here, so the keys are neither copied nor
        // moved when sorting.
        std::vector<const std::string*> keys;
        keys.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
        // Strings compare by unsigned byte, so "Mid" comes before "alpha": 0x4D is less than 0x61.
        if (o.sortedKeys) std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
        out += '{';
        bool first = true;
        for (const std::string* key : keys) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            writeString(out, *key, o.escapeSlashes);
            out += o.pretty ? " : " : ":";
            // Sorting may have changed the order, so the value is looked up by its key and not by
            // position.
            writeValue(out, v.at(*key), o, depth + 1);
        }
        newline(depth);
        out += '}';
        break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: throw JsonWriteError("The document holds a value that JSON cannot represent.");
    }
}

}  // namespace

std::string JsonWriter::write(const Json& value, const Options& options) {
    std::string out;
    writeValue(out, value, options, 0);
    return out;
}

}  // namespace palomir
