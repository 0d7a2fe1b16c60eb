#include "quadtools/ui/quad_tool_windows.h"

#include "platform/ui/screen_factory.h"
#include "quadtools/ui/quad_editor_view_controller.h"
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"
#include "quadtools/ui/quad_swapping_view_controller.h"

namespace palomir {

void registerQuadToolWindows(ScreenFactory& factory) {
    factory.add({"QuadEditorScene", "", "QuadEditorViewController",
                 [] { return std::make_unique<QuadEditorViewController>(); }, "Quad Curve Editor", QSize(980, 640),
                 "PLMQuadEditorWindow"});
    factory.add({"QuadSwappingScene", "", "QuadSwappingViewController",
                 [] { return std::make_unique<QuadSwappingViewController>(); }, "Ink Channel Remapping",
                 QSize(1120, 700), "PLMInkChannelRemappingWindow"});
    // The migration window answers both to its resource's initial screen and to its identifier.
    for (const char* identifier : {"", "QuadFilePrinterModelUpdater"}) {
        factory.add({"QuadFilePrinterModelUpdater", identifier, "QuadFilePrinterModelUpdaterViewController",
                     [] { return std::make_unique<QuadFilePrinterModelUpdaterViewController>(); },
                     "Printer Model Migration", QSize(980, 620), "PLMPrinterModelMigrationWindow"});
    }
}

}  // namespace palomir
