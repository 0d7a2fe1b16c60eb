/*
 * Registers three screens with the factory: single-channel linearization, the manual curve editor
 * and multi-channel linearization. Each entry carries a lambda that makes a new controller per
 * call, so no controller is shared between windows through this code.
 */
#include "linearization/ui/linearization_screens.h"

#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/ui/screen_factory.h"

namespace palomir {

void registerLinearizationScreens(ScreenFactory& factory) {
    factory.add({"v3LinearizationScene", "Linearization", "v3LinearizationViewController",
                 [] { return std::make_unique<v3LinearizationViewController>(); }, "Linearization", QSize(1180, 820),
                 "LinearizationWindow"});
    // The two empty values stand where the other entries give a size and a window name.
    factory.add({"ManualCurveScene", "v2ManualCurveViewController", "v2ManualCurveViewController",
                 [] { return std::make_unique<v2ManualCurveViewController>(); }, "Manual Correction Curve",
                 std::nullopt, std::nullopt});
    factory.add({"MultiChannelLinearization", "", "MultiChannelLinearizationViewController",
                 [] { return std::make_unique<MultiChannelLinearizationViewController>(); },
                 "Multi-Channel Linearization", QSize(1180, 820), "MultiChannelLinearizationWindow"});
}

}  // namespace palomir
