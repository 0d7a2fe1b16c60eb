#pragma once

namespace palomir {

class ScreenFactory;

// The custom curve creation, quad curve blending and four-ink toning blend windows.
void registerCurveWindows(ScreenFactory& factory);

}  // namespace palomir
