#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/foundation/json_fwd.h"

namespace palomir {

// Documents are written here, because the files we exchange with other programs expect one
// exact style that nlohmann's dump() does not produce.

class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonWriter {
    struct Options {
        bool pretty = true;          // two-blank indent, "key" : value
        bool sortedKeys = false;     // sort keys at every level (byte order)
        bool escapeSlashes = false;  // write "/" as "\/"
    };

    // Throws JsonWriteError for NaN or infinity anywhere in the document.
    static std::string write(const Json& value, const Options& options);
    static std::string pretty(const Json& value, bool sortedKeys = false, bool escapeSlashes = false) {
        return write(value, {true, sortedKeys, escapeSlashes});
    }
    static std::string compact(const Json& value, bool sortedKeys = false, bool escapeSlashes = false) {
        return write(value, {false, sortedKeys, escapeSlashes});
    }
};

}  // namespace palomir
