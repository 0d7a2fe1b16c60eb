#pragma once

namespace palomir {

class ScreenFactory;

// ("InkDescriptorReader", "InkDescriptorReaderViewController") and
// ("QTRInstallerUtility", "QTRInstallerUtilityViewController").
void registerRipWindows(ScreenFactory& factory);

}  // namespace palomir
