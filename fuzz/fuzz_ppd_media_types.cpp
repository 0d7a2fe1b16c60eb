// A printer's PPD as the media-preset capture reads it: the bytes decoded (UTF-8, else
// ISO Latin-1, gzip refused), then its *MediaType choices and their display names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/unicode_text.h"
#include "store/media_preset_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using palomir::MediaPresetCapture;
    const auto text = MediaPresetCapture::decodePpdBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!text) return 0;
    if (!palomir::isValidUtf8(*text)) std::abort();
    for (const auto& [keyword, display] : MediaPresetCapture::parseMediaTypeNames(*text)) {
        for (const auto* name : {&keyword, &display}) {
            if (name->empty() || name->find_first_of("\r\n") != std::string::npos) std::abort();
            if (name->front() == ' ' || name->front() == '\t' || name->back() == ' ' || name->back() == '\t')
                std::abort();
        }
    }
    return 0;
}
