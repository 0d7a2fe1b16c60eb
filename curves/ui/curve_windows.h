#pragma once

namespace palomir {

class ScreenFactory;

// The custom curve creation and quad curve blending windows.
void registerCurveWindows(ScreenFactory& factory);

}  // namespace palomir
