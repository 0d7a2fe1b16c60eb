// A printer's PPD as the print layout reads its options: the colour-model roles and the
// 16-bit switch or colour-model pair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/media_preset_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using palomir::MediaPresetCapture;
    const auto text = MediaPresetCapture::decodePpdBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!text) return 0;
    const auto modes = MediaPresetCapture::parseColorModes(*text);
    // Each role is one of the choices, and no choice takes both.
    for (const auto* role : {&modes.blackAndWhite, &modes.calibration})
        if (*role && !modes.choices.count(**role)) std::abort();
    if (modes.blackAndWhite && modes.blackAndWhite == modes.calibration) std::abort();
    for (const auto& choice : modes.choices)
        if (choice.find_first_of("\r\n") != std::string::npos) std::abort();
    const auto bitDepth = MediaPresetCapture::parseBitDepthOption(*text);
    if (!bitDepth) return 0;
    if (bitDepth->colorModelOn.has_value() != bitDepth->colorModelOff.has_value()) std::abort();
    if (!bitDepth->vendorSwitch && !bitDepth->colorModelOn) std::abort();
    if (bitDepth->colorModelOn && bitDepth->colorModelOn == bitDepth->colorModelOff) std::abort();
    if (bitDepth->vendorSwitch && bitDepth->vendorSwitch->onChoice == bitDepth->vendorSwitch->offChoice) std::abort();
    return 0;
}
