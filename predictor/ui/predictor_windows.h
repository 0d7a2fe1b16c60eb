#pragma once

// palomir_predictor_ui: the Advanced Toning Controls predictor window (PredictorViewController,
// one source per concern: targets, profile loading, prediction and blends, saving the .quad with
// its library preset and the VarnelRIP cmyk profile, 3-D Lab scene) with its Qt-free target and
// preset rules, and the floating Quad Curve panel; the Advanced Profile Creation window with its
// test-chart pages (the rendered grey chart, captions, chart pages handed to the print layout) and
// its 3-D Lab view; the .plm reading both windows share (readPLMProfileFile: version 3 or 1, or
// the status text); the L*/a*/b* target-curves view; the predictor's image preview, whose
// libvips-bringing source compiles its own moc output after GLib; its tests' toning profiles,
// chart pages, window harness and fake print layout in test_support/.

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
