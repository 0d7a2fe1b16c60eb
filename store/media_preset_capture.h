#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printing/print_ticket.h"
#include "store/media_preset_store.h"

namespace palomir {

// Summaries of a print ticket (paper, media, quality), their comparison with a stored preset,
// and the media names read from the printer's PPD.
struct MediaPresetCapture {
    struct Capture {
        std::string paper;
        std::optional<std::string> media;
        std::optional<std::string> quality;
        bool operator==(const Capture&) const = default;
    };

    static Capture capture(const PrintTicket& ticket);
    static std::vector<std::string> driftMessages(const MediaPreset& preset, const PrintTicket& ticket);

    // The PPD of the first CUPS queue whose display name or queue name equals the printer
    // name, decoded as UTF-8 (else ISO Latin-1); a gzip file counts as no PPD. Cached per name.
    static std::optional<std::string> ppdText(const std::string& printer);
    static std::map<std::string, std::string> mediaTypeNames(const std::string& printer);
    static std::optional<std::string> mediaTypeDisplayName(const std::string& printer, const std::string& choice);

    // The pieces under the operations above.
    static std::optional<std::string> decodePpdBytes(std::string_view bytes);
    static std::vector<std::string> ppdLines(std::string_view text);
    static std::map<std::string, std::string> parseMediaTypeNames(std::string_view text);

    static void resetCachesForTesting();
};

}  // namespace palomir
