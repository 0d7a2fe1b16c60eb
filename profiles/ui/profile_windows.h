#pragma once

namespace palomir {

class ScreenFactory;

// The profile library: ("ProfileLibraryScene", "ProfileLibraryViewController") and ("ProfileLibraryScene", "").
void registerProfileWindows(ScreenFactory& factory);

}  // namespace palomir
