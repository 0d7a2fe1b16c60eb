#pragma once

#include <string>

namespace palomir::testing {

// Profiles made a second apart differ only in their creation time (header bytes 24 to 35, just before the
// "acsp" signature). Blanking every embedded header's time lets two encodings of one image compare equal.
inline std::string withUndatedProfiles(std::string bytes) {
    for (auto at = bytes.find("acsp"); at != std::string::npos; at = bytes.find("acsp", at + 4))
        if (at >= 12) bytes.replace(at - 12, 12, 12, '\0');
    return bytes;
}

}  // namespace palomir::testing
