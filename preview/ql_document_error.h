#pragma once

#include <stdexcept>
#include <string>

namespace palomir {

// Why a file could not be previewed. what() is the text shown to the user.
class QLDocumentError : public std::runtime_error {
public:
    enum class Kind { unsupportedType, decodeFailed, notText, notAQuadFile };

    static QLDocumentError unsupportedType(const std::string& extension);
    static QLDocumentError decodeFailed(const std::string& kind);
    static QLDocumentError notText();
    static QLDocumentError notAQuadFile();

    Kind kind() const { return kind_; }
    // The lower-cased extension or the expected document kind; empty for the other cases.
    const std::string& payload() const { return payload_; }

private:
    QLDocumentError(Kind kind, std::string payload, const std::string& text)
        : std::runtime_error(text), kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

}  // namespace palomir
