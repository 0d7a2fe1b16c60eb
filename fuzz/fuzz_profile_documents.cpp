// Feeds the same bytes to the .plm version probe and to the version 1, .plmc and version 3
// decoders. Whatever decodes is written again, compact and pretty, and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/profile_files.h"

namespace {

template <class Record, class Decode>
void roundTrip(const Record& record, Decode decode) {
    using palomir::JsonLayout;
    for (auto layout : {JsonLayout::compact, JsonLayout::pretty}) {
        auto text = palomir::encode(record, layout);
        if (!text) std::abort();
        auto back = decode(*text);
        if (!back || !(*back == record)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)PLMVersionProbe::decode(text);
    (void)decodePLMDocument(text);
    if (auto profile = decodePLMInkProfileStruct(text)) {
        roundTrip(*profile, decodePLMInkProfileStruct);
        (void)PLM_Profile(*profile);
    }
    if (auto component = decodePLMInkComponent(text)) roundTrip(*component, decodePLMInkComponent);
    if (auto v3 = HybridProfileV3::decode(text)) {
        auto again = v3->encoded();
        if (!again) std::abort();
        auto back = HybridProfileV3::decode(*again);
        if (!back || !(*back == *v3)) std::abort();
        (void)v3->makeProfile();
    }
    return 0;
}
