#pragma once

#include <optional>
#include <string>
#include <vector>

namespace palomir {

// What the print layout's status line is made of.
struct StatusLineFacts {
    std::size_t imageCount = 0;
    // The RIP side's notes; they take the place of the default profile's piece when not empty.
    std::optional<std::string> domainNotes;
    std::optional<std::string> defaultProfileName;
    // The calibration context in effect for each placed image (absent ones are skipped).
    std::vector<std::optional<std::string>> calibrationContexts;
    bool calibrationMode = false;
    bool hasDomain = false;
    // "name (profile)" entries of the images that carry an embedded profile.
    std::vector<std::string> taggedImages;
};

std::string statusLineText(const StatusLineFacts& facts);

}  // namespace palomir
