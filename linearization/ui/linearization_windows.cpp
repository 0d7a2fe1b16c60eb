/*
 * Registers the three linearization windows under named screen constants, each with a lambda that
 * makes a new view controller per call. The other settings are passed by field name, and the
 * fields have to stay in the order in which their struct declares them.
 */
#include "linearization/ui/linearization_windows.h"

#include "linearization/manual_curve_segue_target.h"
#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_factory.h"

namespace palomir {

void registerLinearizationWindows(ScreenFactory& factory) {
    factory.add(linearizationScreen, {.make = [] { return std::make_unique<v3LinearizationViewController>(); },
                                      .windowTitle = "Linearization",
                                      .contentSize = QSize(1180, 820),
                                      .frameAutosaveName = "LinearizationWindow"});
    // Content size and autosave name are not given here, so both keep the defaults of the struct.
    factory.add(manualCurveScreen, {.make = [] { return std::make_unique<v2ManualCurveViewController>(); },
                                    .windowTitle = "Manual Correction Curve"});
    factory.add(multiChannelLinearizationScreen,
                {.make = [] { return std::make_unique<MultiChannelLinearizationViewController>(); },
                 .windowTitle = "Multi-Channel Linearization",
                 .contentSize = QSize(1180, 820),
                 .frameAutosaveName = "MultiChannelLinearizationWindow"});
}

}  // namespace palomir
