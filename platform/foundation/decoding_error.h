#pragma once

#include <stdexcept>
#include <string>

namespace palomir {

// The one failure of every JSON document reader. what() is the user-facing text;
// codingPath names where in the document the reader gave up ("inks[2].L").
class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, std::string codingPath, std::string debugDescription = {});

    Kind kind() const { return kind_; }
    const std::string& codingPath() const { return codingPath_; }
    const std::string& debugDescription() const { return debugDescription_; }

    static DecodingError keyNotFound(std::string path) { return {Kind::keyNotFound, std::move(path)}; }
    static DecodingError valueNotFound(std::string path) { return {Kind::valueNotFound, std::move(path)}; }
    static DecodingError typeMismatch(std::string path, std::string detail = {}) {
        return {Kind::typeMismatch, std::move(path), std::move(detail)};
    }
    static DecodingError dataCorrupted(std::string path, std::string detail = {}) {
        return {Kind::dataCorrupted, std::move(path), std::move(detail)};
    }

private:
    Kind kind_;
    std::string codingPath_;
    std::string debugDescription_;
};

}  // namespace palomir
