/*
 * Fills a screen factory with the predictor windows and the profile-creation window. Each entry
 * pairs a screen name with a lambda that builds the view controller, plus a title, a content size
 * and a frame autosave name.
 */
#include "predictor/ui/predictor_windows.h"

#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_factory.h"
#include "predictor/ui/predictor_image_preview_view_controller.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/profile_creation_view_controller.h"

namespace palomir {

void registerPredictorWindows(ScreenFactory& factory) {
    factory.add(profileCreationScreen, {.make = [] { return std::make_unique<ProfileCreationViewController>(); },
                                        .windowTitle = "Advanced Profile Creation",
                                        .contentSize = QSize(1100, 760),
                                        .frameAutosaveName = "PLMAdvancedProfileCreationWindow"});
    factory.add(predictorImagePreviewScreen,
                {.make = [] { return std::make_unique<PredictorImagePreviewViewController>(); },
                 .windowTitle = "Predictor Image Preview",
                 .contentSize = QSize(760, 600),
                 .frameAutosaveName = "PredictorImagePreviewPanel"});
    // The same controller goes in under two names, one with the empty identifier of
    // predictorScreen and one with its type name as identifier, so both names lead to the same
    // kind of window.
    for (const ScreenName& name : {predictorScreen, predictorScreen.withIdentifier(predictorScreen.typeName)})
        factory.add(name, {.make = [] { return std::make_unique<PredictorViewController>(); },
                           .windowTitle = "Advanced Toning Controls",
                           .contentSize = QSize(1280, 860),
                           .frameAutosaveName = "PLMPredictorWindow"});
    // Title, size and autosave name match the predictor window above, so a change to one usually
    // belongs in both.
    factory.add(printFirstPredictorScreen,
                {.make = [] { return std::make_unique<PrintFirstPredictorViewController>(); },
                 .windowTitle = "Advanced Toning Controls",
                 .contentSize = QSize(1280, 860),
                 .frameAutosaveName = "PLMPredictorWindow"});
}

}  // namespace palomir
