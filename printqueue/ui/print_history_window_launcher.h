#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/alert_service.h"

namespace palomir {

class PrintHistoryViewController;
class VarnelDatabase;

// The way into the print history: the window, the Window-menu item, the thumbnail backfill at
// launch, and the export and import of the whole history.
class PrintHistoryWindowLauncher {
public:
    static PrintHistoryWindowLauncher& shared();

    void install(bool addMenuItem);
    static PrintHistoryViewController* showWindow();
    static void exportPrintHistory(std::optional<AlertParent> window);
    static void importPrintHistory(std::optional<AlertParent> window);

    // What install starts on a utility queue with the open database; tests count it.
    std::function<void(std::shared_ptr<VarnelDatabase>)> backfill;

private:
    PrintHistoryWindowLauncher();
};

}  // namespace palomir
