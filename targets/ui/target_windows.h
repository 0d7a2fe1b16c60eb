#pragma once

namespace palomir {

class ScreenFactory;

// ("ScannedTargetScene", "ScannedTargetViewController"): the Scanned Target Reader.
void registerTargetWindows(ScreenFactory& factory);

}  // namespace palomir
