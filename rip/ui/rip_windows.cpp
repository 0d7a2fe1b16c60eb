/*
 * Registers the two RIP windows with the screen factory, each with a maker, a title and a size.
 */
#include "rip/ui/rip_windows.h"

#include "platform/ui/screen_factory.h"
#include "rip/ui/ink_descriptor_reader_view_controller.h"
#include "rip/ui/qtr_installer_utility_view_controller.h"

namespace palomir {

void registerRipWindows(ScreenFactory& factory) {
    // The size and title repeat what the screen's own constructor sets, so change both places
    // together; the same holds for the installer below.
    factory.add(inkDescriptorReaderScreen,
                {.make = [] { return std::make_unique<InkDescriptorReaderViewController>(); },
                 .windowTitle = "Ink Descriptor Reader",
                 .contentSize = QSize(560, 480)});
    factory.add(qtrInstallerScreen, {.make = [] { return std::make_unique<QTRInstallerUtilityViewController>(); },
                                     .windowTitle = "QuadToneRIP Printer Installer",
                                     .contentSize = QSize(560, 420)});
}

}  // namespace palomir
