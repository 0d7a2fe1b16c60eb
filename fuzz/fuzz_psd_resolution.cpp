// Feeds arbitrary bytes to the Photoshop image-resources reader behind the header facts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/graphics/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)palomir::psdResolution(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
