#pragma once

namespace palomir {

class ScreenFactory;

// ("v3LinearizationScene", "Linearization"): the linearization window;
// ("ManualCurveScene", "v2ManualCurveViewController"): the manual correction-curve editor.
void registerLinearizationScreens(ScreenFactory& factory);

}  // namespace palomir
