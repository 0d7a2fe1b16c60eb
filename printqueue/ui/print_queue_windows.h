#pragma once

// palomir_printqueue_ui: the print history window with its edits, colour labels and actions, its
// launcher with the history's export and import, and the print queue window and the way into it.

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;
class Screen;

inline constexpr ScreenName printHistoryScreen = ScreenName::byType("PrintHistoryScene", "PrintHistoryViewController");

// The print history, 900 × 520, frame saved as "VarnelPrintHistoryWindow"; the print queue
// (printQueueScreen, and the same window as its resource's initial screen), 880 × 420,
// "VarnelPrintQueueWindow".
void registerPrintQueueWindows(ScreenFactory& factory);

// Brings the print queue window forward (or opens it) and has it read the queue again; null
// when no queue window is registered.
struct PrintQueueWindowLauncher {
    static Screen* showWindow();
};

}  // namespace palomir
