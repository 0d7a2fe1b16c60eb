#pragma once

namespace palomir {

class ScreenFactory;

// The linearization window (linearizationScreen), the multi-channel linearization window
// (multiChannelLinearizationScreen) and the manual correction-curve editor (manualCurveScreen).
void registerLinearizationWindows(ScreenFactory& factory);

}  // namespace palomir
