#pragma once

// palomir_profiles_ui: the profile manager with its ink component sheet, the KCMY profile manager,
// the component curve editor with its saving, the profile library window with its Lab strip and
// curve thumbnail, its import (each file checked by its own reader within its limit, on a worker)
// and its Window-menu launcher.

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;

inline constexpr ScreenName profileManagerScreen = ScreenName::byType("ProfileManager", "ProfileManagerViewController");
inline constexpr ScreenName inkComponentEditorScreen{profileManagerScreen.resource, "InkComponentEditor",
                                                     "InkComponentEditorViewController"};
inline constexpr ScreenName kcmyProfileManagerScreen =
    ScreenName::byType("KCMYProfileManager", "v2ProfileManagerViewController");

// The profile manager and its "Ink Component" sheet, the KCMY profile manager, the component curve
// editor (componentCurveEditorScreen) and the profile library (profileLibraryScreen, and the
// same window as its resource's initial screen).
void registerProfileWindows(ScreenFactory& factory);

}  // namespace palomir
