#include "rip/ui/rip_windows.h"

#include "platform/ui/screen_factory.h"
#include "rip/ui/ink_descriptor_reader_view_controller.h"
#include "rip/ui/qtr_installer_utility_view_controller.h"

namespace palomir {

void registerRipWindows(ScreenFactory& factory) {
    factory.add({"InkDescriptorReader", "InkDescriptorReaderViewController", "InkDescriptorReaderViewController",
                 [] { return std::make_unique<InkDescriptorReaderViewController>(); }, "Ink Descriptor Reader",
                 QSize(560, 480), std::nullopt});
    factory.add({"QTRInstallerUtility", "QTRInstallerUtilityViewController", "QTRInstallerUtilityViewController",
                 [] { return std::make_unique<QTRInstallerUtilityViewController>(); }, "QuadToneRIP Printer Installer",
                 QSize(560, 420), std::nullopt});
}

}  // namespace palomir
