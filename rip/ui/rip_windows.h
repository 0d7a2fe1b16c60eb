#pragma once

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;

inline constexpr ScreenName inkDescriptorReaderScreen =
    ScreenName::byType("InkDescriptorReader", "InkDescriptorReaderViewController");
inline constexpr ScreenName qtrInstallerScreen =
    ScreenName::byType("QTRInstallerUtility", "QTRInstallerUtilityViewController");

// The ink descriptor reader and the QuadToneRIP printer installer.
void registerRipWindows(ScreenFactory& factory);

}  // namespace palomir
