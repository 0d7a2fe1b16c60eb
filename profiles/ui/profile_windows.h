#pragma once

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
