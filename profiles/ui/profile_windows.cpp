/*
 * Fills the screen factory with the profile screens. Each entry pairs a screen name with a lambda
 * that builds a new controller, the window's title and its content size.
 */
#include "profiles/ui/profile_windows.h"

#include "platform/ui/screen_factory.h"
#include "profiles/documents/component_curve_editor_intake.h"
#include "profiles/library/profile_library.h"
#include "profiles/ui/editors/component_curve_editor_view_controller.h"
#include "profiles/ui/editors/ink_component_editor_view_controller.h"
#include "profiles/ui/editors/profile_manager_view_controller.h"
#include "profiles/ui/editors/v2_profile_manager_view_controller.h"
#include "profiles/ui/library/profile_library_view_controller.h"

namespace palomir {

// Call this before asking for the library window: showLibraryWindow gives nullptr while its screen
// is not registered.
void registerProfileWindows(ScreenFactory& factory) {
    factory.add(profileManagerScreen, {.make = [] { return std::make_unique<ProfileManagerViewController>(); },
                                       .windowTitle = "Profile Manager",
                                       .contentSize = QSize(760, 480)});
    factory.add(inkComponentEditorScreen, {.make = [] { return std::make_unique<InkComponentEditorViewController>(); },
                                           .windowTitle = "Ink Component",
                                           .contentSize = QSize(560, 460)});
    factory.add(kcmyProfileManagerScreen, {.make = [] { return std::make_unique<v2ProfileManagerViewController>(); },
                                           .windowTitle = "KCMY Profile Manager",
                                           .contentSize = QSize(820, 560)});
    factory.add(componentCurveEditorScreen,
                {.make = [] { return std::make_unique<ComponentCurveEditorViewController>(); },
                 .windowTitle = "Component Curve Editor",
                 .contentSize = QSize(900, 620)});
    // One recipe goes in under two names, the full one and the one with an empty identifier, which
    // stands for the resource's initial screen. Sharing the loop body keeps the controller, title
    // and size of the two the same.
    for (const ScreenName& name : {profileLibraryScreen, profileLibraryScreen.withIdentifier("")})
        factory.add(name, {.make = [] { return std::make_unique<ProfileLibraryViewController>(); },
                           .windowTitle = "Profile Library",
                           .contentSize = QSize(720, 440)});
}

}  // namespace palomir
