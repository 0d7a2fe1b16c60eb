/*
 * Adds one screen to the factory under scannedTargetScreen, with a maker that builds a new view
 * controller and the title, size and frame-saving name of its window.
 */
#include "targets/ui/target_windows.h"

#include "platform/ui/screen_factory.h"
#include "targets/ui/scanned_target_view_controller.h"

namespace palomir {

void registerTargetWindows(ScreenFactory& factory) {
    factory.add(scannedTargetScreen, {.make = [] { return std::make_unique<ScannedTargetViewController>(); },
                                      .windowTitle = "Scanned Target Reader",
                                      .contentSize = QSize(1100, 760),
                                      .frameAutosaveName = "ScannedTargetWindow"});
}

}  // namespace palomir
