#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palomir {

// The print heads VarnelRIP drives, with the ink sets each driver can run: what the save
// panel offers when no queue for a printer is installed here.
struct VarnelHeadRegistry {
    struct Head {
        std::string driver;
        std::string printer;
        std::int64_t channels = 0;
        std::vector<std::string> codes;  // slot order
        bool operator==(const Head&) const = default;
    };
    struct RawHead {
        const char* driver;
        const char* printer;
        std::vector<std::string> inkSets;  // "8:K,LK,LLK,C,LC,M,LM,Y"
    };

    static const std::vector<RawHead>& rawHeads();
    // Read from rawHeads at every call, row by row.
    static std::vector<Head> heads();
    static std::vector<Head> headsForDriver(const std::string& driver);
    // At most one head per driver, the first that holds every code; never the test head.
    static std::vector<Head> headsCovering(const std::vector<std::string>& codes);
};

}  // namespace palomir
