#pragma once

namespace palomir {

class ScreenFactory;

// The quad curve blending window (and, as they land, the other curve creation windows).
void registerCurveWindows(ScreenFactory& factory);

}  // namespace palomir
