#pragma once

namespace palomir {

class ScreenFactory;

// The profile manager and its "Ink Component" sheet, the KCMY profile manager, the component curve
// editor and the profile library:
// ("ProfileLibraryScene", "ProfileLibraryViewController") and ("ProfileLibraryScene", "").
void registerProfileWindows(ScreenFactory& factory);

}  // namespace palomir
