#pragma once

// The document type named without its definition, for headers whose values have a JSON form:
// nlohmann's full header is large, and only the sources that build or read JSON include it
// (through json_writer.h or json_reader.h).

#include <nlohmann/json_fwd.hpp>

namespace palomir {

// Documents are built as nlohmann::ordered_json (insertion order is the "given" key order).
using Json = nlohmann::ordered_json;

}  // namespace palomir
