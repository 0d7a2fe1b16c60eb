#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir {

// What an opened .plm file holds for the windows that build a predictor from it: at most
// one of the two profiles, else the status line's text saying why neither loads.
struct PLMProfileFileContents {
    std::optional<HybridProfileV3> v3;
    std::optional<PLMInkProfileStruct> v1;  // named after its file
    std::string failure;
};

// The profile in the bytes read from url: version 3 when the file says so, else version 1.
// A version-3 file that does not load is never read as version 1.
PLMProfileFileContents readPLMProfileFile(const std::filesystem::path& url, const std::string& bytes);

}  // namespace palomir
