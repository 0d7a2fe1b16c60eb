#pragma once

// palomir_linearization_ui: the single-channel linearization window with its saving, exports and
// calibration-target offers, the multi-channel linearization window, and the manual
// correction-curve editor.

namespace palomir {

class ScreenFactory;

// The linearization window (linearizationScreen), the multi-channel linearization window
// (multiChannelLinearizationScreen) and the manual correction-curve editor (manualCurveScreen).
void registerLinearizationWindows(ScreenFactory& factory);

}  // namespace palomir
