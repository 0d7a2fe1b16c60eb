#include "profiles/ui/profile_windows.h"

#include "platform/ui/screen_factory.h"
#include "profiles/ui/library/profile_library_view_controller.h"

namespace palomir {

void registerProfileWindows(ScreenFactory& factory) {
    for (const char* identifier : {"ProfileLibraryViewController", ""})
        factory.add({"ProfileLibraryScene", identifier, "ProfileLibraryViewController",
                     [] { return std::make_unique<ProfileLibraryViewController>(); }, "Profile Library",
                     QSize(720, 440), std::nullopt});
}

}  // namespace palomir
