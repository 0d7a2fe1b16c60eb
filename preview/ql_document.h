#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "preview/ql_colour.h"
#include "preview/ql_document_error.h"
#include "preview/ql_quad_file.h"

namespace palomir {

// A decoded file of one of the six kinds the preview shows. `name` is the page title.
struct QLDocument {
    struct PlmV1 {
        struct Component {
            std::string name;
            std::vector<QLLab> ramp;
        };
        std::string name;
        std::vector<Component> components;
    };
    struct PlmV3 {
        std::string name;
        std::vector<std::string> componentNames;
        std::vector<QLLab> labs;
    };
    struct Plmc {
        std::string name;
        std::vector<std::string> channelNames;
        std::vector<std::vector<double>> curves;
        std::vector<QLLab> ramp;
    };
    struct Quad {
        std::string name;
        QLQuadFile file;
    };
    struct Vdn {
        std::string name;
        std::string subtitle;
        std::vector<QLLab> softProof;
        std::string softProofLabel;
        std::optional<std::vector<double>> correctionCurve;
    };
    struct Vcp {
        std::string name;
        std::string subtitle;
        std::vector<std::string> channelNames;
        std::vector<std::vector<double>> curves;
        std::vector<QLLab> ramp;
        std::optional<std::vector<double>> correctionCurve;
    };

    std::variant<PlmV1, PlmV3, Plmc, Quad, Vdn, Vcp> value;

    // Largest file the preview reads; anything bigger is refused with EFBIG.
    static constexpr std::size_t maximumFileSize = 16u * 1024 * 1024;

    // Reads a regular file of at most maximumFileSize bytes and decodes it. A failed read
    // throws std::system_error with the system's text ("not a regular file" for a FIFO or
    // device); a bad document, QLDocumentError.
    static QLDocument load(const std::string& path);
    // Decodes bytes by the extension of `fileName` (its last path component is used).
    static QLDocument decode(std::string_view bytes, std::string_view fileName);
};

// The lower-cased extension and the base name of a file name ("Warm Split.PLM" gives
// "plm" and "Warm Split").
std::pair<std::string, std::string> splitFileName(std::string_view fileName);

// Reads a whole regular file of at most `limit` bytes without blocking on FIFOs or devices.
std::string readPreviewFile(const std::string& path, std::size_t limit);

// The first three numbers of every "lab" row that holds at least three.
std::vector<QLLab> labRows(const std::vector<std::vector<double>>& rows);

}  // namespace palomir
