/*
 * Registers the quad tool windows with the screen factory, pairing each screen name with a
 * function that makes its view controller and with the window's title, size and saved-frame name.
 * The controllers are not built here: the factory receives functions rather than finished
 * controllers.
 */
#include "quadtools/ui/quad_tool_windows.h"

#include "platform/ui/screen_factory.h"
#include "quadtools/ui/quad_editor_view_controller.h"
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"
#include "quadtools/ui/quad_swapping_view_controller.h"

namespace palomir {

void registerQuadToolWindows(ScreenFactory& factory) {
    // The function captures nothing, so it stays valid after this call returns, and each call
    // hands a new controller to its caller as a unique_ptr.
    factory.add(quadEditorScreen, {.make = [] { return std::make_unique<QuadEditorViewController>(); },
                                   .windowTitle = "Quad Curve Editor",
                                   .contentSize = QSize(980, 640),
                                   .frameAutosaveName = "PLMQuadEditorWindow"});
    factory.add(quadSwappingScreen, {.make = [] { return std::make_unique<QuadSwappingViewController>(); },
                                     .windowTitle = "Ink Channel Remapping",
                                     .contentSize = QSize(1120, 700),
                                     .frameAutosaveName = "PLMInkChannelRemappingWindow"});
    // The migration window answers both to its resource's initial screen and to its identifier.
    for (const ScreenName& name :
         {printerModelUpdaterScreen, printerModelUpdaterScreen.withIdentifier(printerModelUpdaterScreen.resource)})
        factory.add(name, {.make = [] { return std::make_unique<QuadFilePrinterModelUpdaterViewController>(); },
                           .windowTitle = "Printer Model Migration",
                           .contentSize = QSize(980, 620),
                           .frameAutosaveName = "PLMPrinterModelMigrationWindow"});
}

}  // namespace palomir
