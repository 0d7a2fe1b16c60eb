#include "curves/ui/curve_windows.h"

#include "curves/ui/v2_custom_curve_creation_view_controller.h"
#include "curves/ui/v2_quad_curve_blending_view_controller.h"
#include "curves/ui/v3_curve_blending_view_controller.h"
#include "platform/ui/screen_factory.h"

namespace palomir {

void registerCurveWindows(ScreenFactory& factory) {
    factory.add({"v2CustomCurveCreation", "", "v2CustomCurveCreationViewController",
                 [] { return std::make_unique<v2CustomCurveCreationViewController>(); }, "Custom Curve Creation",
                 QSize(1360, 720), "PLMCustomCurveCreationWindow"});
    factory.add({"QuadCurveBlending", "v2QuadCurveBlendingViewController", "v2QuadCurveBlendingViewController",
                 [] { return std::make_unique<v2QuadCurveBlendingViewController>(); }, "Quad Curve Blending",
                 QSize(1000, 620), "PLMQuadCurveBlendingWindow"});
    factory.add({"ToningBlend", "v3CurveBlendingViewController", "v3CurveBlendingViewController",
                 [] { return std::make_unique<v3CurveBlendingViewController>(); }, "Four-Ink Toning Blend",
                 QSize(1100, 720), "PLMToningBlendWindow"});
}

}  // namespace palomir
