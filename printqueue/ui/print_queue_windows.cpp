#include "printqueue/ui/print_queue_windows.h"

#include "platform/ui/screen_factory.h"
#include "platform/ui/window_opener.h"
#include "printqueue/print_queue_refreshing.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_view_controller.h"

namespace palomir {

void registerPrintQueue(ScreenFactory& factory) {
    factory.add({"PrintHistoryScene", "PrintHistoryViewController", "PrintHistoryViewController",
                 [] { return std::make_unique<PrintHistoryViewController>(); }, "Print History", QSize(900, 520),
                 "VarnelPrintHistoryWindow"});
    for (const char* identifier : {"", "PrintQueueViewController"})
        factory.add({"PrintQueueScene", identifier, "PrintQueueViewController",
                     [] { return std::make_unique<PrintQueueViewController>(); }, "Print Queue", QSize(880, 420),
                     "VarnelPrintQueueWindow"});
}

Screen* PrintQueueWindowLauncher::showWindow() {
    Screen* screen =
        WindowOpener::shared().showOrCreate("PrintQueueScene", "PrintQueueViewController", "PrintQueueViewController");
    if (auto* refreshing = dynamic_cast<PrintQueueRefreshing*>(screen)) refreshing->reload();
    return screen;
}

}  // namespace palomir
