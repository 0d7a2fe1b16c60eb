#pragma once

namespace palomir {

class ScreenFactory;
class Screen;

// The print history: ("PrintHistoryScene", "PrintHistoryViewController"), 900 × 520,
// frame saved as "VarnelPrintHistoryWindow"; the print queue: ("PrintQueueScene", "") and
// ("PrintQueueScene", "PrintQueueViewController"), 880 × 420, "VarnelPrintQueueWindow".
void registerPrintQueue(ScreenFactory& factory);

// Brings the print queue window forward (or opens it) and has it read the queue again; null
// when no queue window is registered.
struct PrintQueueWindowLauncher {
    static Screen* showWindow();
};

}  // namespace palomir
