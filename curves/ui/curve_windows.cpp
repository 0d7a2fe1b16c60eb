/*
 * Registers the three curve windows with the screen factory, each under its screen name with a
 * title, a content size and its own frame autosave name. A window's view controller is described
 * by a lambda that builds a new one per call and hands its ownership to the caller.
 */
#include "curves/ui/curve_windows.h"

#include "curves/ui/v2_custom_curve_creation_view_controller.h"
#include "curves/ui/v2_quad_curve_blending_view_controller.h"
#include "curves/ui/v3_curve_blending_view_controller.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_factory.h"

namespace palomir {

void registerCurveWindows(ScreenFactory& factory) {
    // The designated initialisers have to follow the order in which the members are declared; C++
    // rejects another order.
    factory.add(customCurveCreationScreen,
                {.make = [] { return std::make_unique<v2CustomCurveCreationViewController>(); },
                 .windowTitle = "Custom Curve Creation",
                 .contentSize = QSize(1360, 720),
                 .frameAutosaveName = "PLMCustomCurveCreationWindow"});
    factory.add(quadCurveBlendingScreen, {.make = [] { return std::make_unique<v2QuadCurveBlendingViewController>(); },
                                          .windowTitle = "Quad Curve Blending",
                                          .contentSize = QSize(1000, 620),
                                          .frameAutosaveName = "PLMQuadCurveBlendingWindow"});
    factory.add(toningBlendScreen, {.make = [] { return std::make_unique<v3CurveBlendingViewController>(); },
                                    .windowTitle = "Four-Ink Toning Blend",
                                    .contentSize = QSize(1100, 720),
                                    .frameAutosaveName = "PLMToningBlendWindow"});
}

}  // namespace palomir
