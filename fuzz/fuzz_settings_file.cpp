// Any settings file: every getter on the keys it may hold, then a change, which must be
// saved and read back whatever the file held before (a damaged file is moved aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/scratch_file.h"
#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = palomir::fuzzing::writeScratchFile("settings.json", data, size);
    palomir::Settings settings(file);
    for (const char* key : {"QuadToneRIPRoot", "flag", "count", "gamma", "list", "map", "raw", ""}) {
        (void)settings.getBool(key);
        (void)settings.getInt(key);
        (void)settings.getDouble(key);
        (void)settings.getString(key);
        (void)settings.getStringList(key);
        (void)settings.getStringMap(key);
        (void)settings.getJson(key);
    }
    settings.setString("fuzz", "kept");
    settings.reload();
    if (settings.getString("fuzz") != "kept") std::abort();
    return 0;
}
