#pragma once

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;

inline constexpr ScreenName scannedTargetScreen =
    ScreenName::byType("ScannedTargetScene", "ScannedTargetViewController");

// The Scanned Target Reader.
void registerTargetWindows(ScreenFactory& factory);

}  // namespace palomir
