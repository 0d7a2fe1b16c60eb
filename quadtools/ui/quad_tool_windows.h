#pragma once

namespace palomir {

class ScreenFactory;

// The quad editor, the ink-channel remapping and the printer-model migration windows.
void registerQuadToolWindows(ScreenFactory& factory);

}  // namespace palomir
