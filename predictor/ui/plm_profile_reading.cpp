/*
 * Picks a decoder by the version probed from the bytes and returns a profile or a failure text.
 */
#include "predictor/ui/plm_profile_reading.h"

#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/profile_files.h"

namespace palomir {

PLMProfileFileContents readPLMProfileFile(const std::filesystem::path& url, const std::string& bytes) {
    PLMProfileFileContents contents;
    const auto probe = PLMVersionProbe::decode(bytes);
    if (probe && probe->version == 3) {
        // This loader takes the path, so bytes serves just the probe here.
        contents.v3 = HybridProfileV3::load(url);
        if (!contents.v3) contents.failure = "Could not decode V3 .plm file — file may be corrupt";
        return contents;
    }
    // A failed probe lands here too, as does a version other than 3.
    contents.v1 = decodePLMInkProfileStruct(bytes);
    if (contents.v1)
        contents.v1->profileName = plmProfileNameFromFileName(url.filename().string());
    else
        contents.failure = "Could not decode .plm file — file may be corrupt or wrong format";
    return contents;
}

}  // namespace palomir
