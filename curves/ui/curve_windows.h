#pragma once

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;

inline constexpr ScreenName quadCurveBlendingScreen =
    ScreenName::byType("QuadCurveBlending", "v2QuadCurveBlendingViewController");
inline constexpr ScreenName toningBlendScreen = ScreenName::byType("ToningBlend", "v3CurveBlendingViewController");

// The custom curve creation (customCurveCreationScreen), quad curve blending and four-ink
// toning blend windows.
void registerCurveWindows(ScreenFactory& factory);

}  // namespace palomir
