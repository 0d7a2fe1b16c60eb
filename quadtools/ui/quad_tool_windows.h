#pragma once

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;

inline constexpr ScreenName quadEditorScreen{"QuadEditorScene", "", "QuadEditorViewController"};
inline constexpr ScreenName quadSwappingScreen{"QuadSwappingScene", "", "QuadSwappingViewController"};
inline constexpr ScreenName printerModelUpdaterScreen{"QuadFilePrinterModelUpdater", "",
                                                      "QuadFilePrinterModelUpdaterViewController"};

// The quad editor, the ink-channel remapping and the printer-model migration windows.
void registerQuadToolWindows(ScreenFactory& factory);

}  // namespace palomir
