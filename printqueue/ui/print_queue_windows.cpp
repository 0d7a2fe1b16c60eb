/*
 * Registers the print history and print queue windows with the screen factory and opens the queue
 * window on request. Registration has to come first, since showWindow() asks for the queue screen
 * by name.
 */
#include "printqueue/ui/print_queue_windows.h"

#include "platform/ui/screen_factory.h"
#include "platform/ui/window_opener.h"
#include "printqueue/print_queue_refreshing.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_view_controller.h"

namespace palomir {

void registerPrintQueueWindows(ScreenFactory& factory) {
    factory.add(printHistoryScreen, {.make = [] { return std::make_unique<PrintHistoryViewController>(); },
                                     .windowTitle = "Print History",
                                     .contentSize = QSize(900, 520),
                                     .frameAutosaveName = "VarnelPrintHistoryWindow"});
    // Both names lead to the same screen and the same window settings.
    for (const ScreenName& name : {printQueueScreen, printQueueScreen.withIdentifier("")})
        factory.add(name, {.make = [] { return std::make_unique<PrintQueueViewController>(); },
                           .windowTitle = "Print Queue",
                           .contentSize = QSize(880, 420),
                           .frameAutosaveName = "VarnelPrintQueueWindow"});
}

Screen* PrintQueueWindowLauncher::showWindow() {
    Screen* screen = WindowOpener::shared().showOrCreate(printQueueScreen);
    // A window that already exists may show old rows, so it is reloaded here. A screen that cannot
    // refresh is returned as it is.
    if (auto* refreshing = dynamic_cast<PrintQueueRefreshing*>(screen)) refreshing->reload();
    return screen;
}

}  // namespace palomir
