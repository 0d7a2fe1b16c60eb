#include "targets/ui/target_windows.h"

#include "platform/ui/screen_factory.h"
#include "targets/ui/scanned_target_view_controller.h"

namespace palomir {

void registerTargetWindows(ScreenFactory& factory) {
    factory.add({"ScannedTargetScene", "ScannedTargetViewController", "ScannedTargetViewController",
                 [] { return std::make_unique<ScannedTargetViewController>(); }, "Scanned Target Reader",
                 QSize(1100, 760), "ScannedTargetWindow"});
}

}  // namespace palomir
