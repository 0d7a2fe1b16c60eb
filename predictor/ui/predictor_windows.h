#pragma once

#include "platform/foundation/screen_name.h"

namespace palomir {

class ScreenFactory;

// The predictor window, also registered under its type's name.
inline constexpr ScreenName predictorScreen{"PredictorScene", "", "PredictorViewController"};
inline constexpr ScreenName predictorImagePreviewScreen =
    ScreenName::byType(predictorScreen.resource, "PredictorImagePreviewViewController");
inline constexpr ScreenName printFirstPredictorScreen =
    ScreenName::byType(predictorScreen.resource, "PrintFirstPredictorViewController");

// Registers the profile-creation window (profileCreationScreen) and the predictor's windows
// with the factory.
void registerPredictorWindows(ScreenFactory& factory);

}  // namespace palomir
