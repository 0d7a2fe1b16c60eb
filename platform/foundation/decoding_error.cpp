/*
 * Turns the kind of a decoding failure into the fixed text that what() returns, keeping path and
 * detail apart from it.
 */
#include "platform/foundation/decoding_error.h"

namespace palomir {

namespace {
const char* messageFor(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::keyNotFound:
    case DecodingError::Kind::valueNotFound: return "The data couldn\u2019t be read because it is missing.";
    // Both kinds leave the switch for the shared text below, which also serves values outside the
    // enumeration.
    case DecodingError::Kind::typeMismatch:
    case DecodingError::Kind::dataCorrupted: break;
    }
    return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}
}  // namespace

DecodingError::DecodingError(Kind kind, std::string codingPath, std::string debugDescription)
    : std::runtime_error(messageFor(kind)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

}  // namespace palomir
