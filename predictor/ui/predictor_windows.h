#pragma once

namespace palomir {

class ScreenFactory;

// Registers the profile-creation window and the predictor's windows with the factory.
void registerPredictorWindows(ScreenFactory& factory);

}  // namespace palomir
