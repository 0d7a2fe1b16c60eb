// Feeds arbitrary text to the ink-descriptor parser and reads the gray inks it describes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/printers/ink_descriptor_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    auto settings = InkDescriptorParser::parseSettings(std::string(reinterpret_cast<const char*>(data), size));
    if (settings) InkDescriptorSettings gray(*settings);
    return 0;
}
