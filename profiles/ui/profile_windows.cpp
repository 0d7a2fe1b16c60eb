#include "profiles/ui/profile_windows.h"

#include "platform/ui/screen_factory.h"
#include "profiles/ui/editors/component_curve_editor_view_controller.h"
#include "profiles/ui/editors/ink_component_editor_view_controller.h"
#include "profiles/ui/editors/profile_manager_view_controller.h"
#include "profiles/ui/editors/v2_profile_manager_view_controller.h"
#include "profiles/ui/library/profile_library_view_controller.h"

namespace palomir {

void registerProfileWindows(ScreenFactory& factory) {
    factory.add({"ProfileManager", "ProfileManagerViewController", "ProfileManagerViewController",
                 [] { return std::make_unique<ProfileManagerViewController>(); }, "Profile Manager", QSize(760, 480),
                 std::nullopt});
    factory.add({"ProfileManager", "InkComponentEditor", "InkComponentEditorViewController",
                 [] { return std::make_unique<InkComponentEditorViewController>(); }, "Ink Component", QSize(560, 460),
                 std::nullopt});
    factory.add({"KCMYProfileManager", "v2ProfileManagerViewController", "v2ProfileManagerViewController",
                 [] { return std::make_unique<v2ProfileManagerViewController>(); }, "KCMY Profile Manager",
                 QSize(820, 560), std::nullopt});
    factory.add({ComponentCurveEditorViewController::kResource, ComponentCurveEditorViewController::kIdentifier,
                 "ComponentCurveEditorViewController",
                 [] { return std::make_unique<ComponentCurveEditorViewController>(); }, "Component Curve Editor",
                 QSize(900, 620), std::nullopt});
    for (const char* identifier : {"ProfileLibraryViewController", ""})
        factory.add({"ProfileLibraryScene", identifier, "ProfileLibraryViewController",
                     [] { return std::make_unique<ProfileLibraryViewController>(); }, "Profile Library",
                     QSize(720, 440), std::nullopt});
}

}  // namespace palomir
