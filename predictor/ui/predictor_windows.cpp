#include "predictor/ui/predictor_windows.h"

#include "platform/ui/screen_factory.h"
#include "predictor/ui/predictor_image_preview_view_controller.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/profile_creation_view_controller.h"

namespace palomir {

void registerPredictorWindows(ScreenFactory& factory) {
    factory.add({"AdvancedProfileCreationScene", "", "ProfileCreationViewController",
                 [] { return std::make_unique<ProfileCreationViewController>(); }, "Advanced Profile Creation",
                 QSize(1100, 760), "PLMAdvancedProfileCreationWindow"});
    factory.add({"PredictorScene", "PredictorImagePreviewViewController", "PredictorImagePreviewViewController",
                 [] { return std::make_unique<PredictorImagePreviewViewController>(); }, "Predictor Image Preview",
                 QSize(760, 600), "PredictorImagePreviewPanel"});
    for (const char* identifier : {"", "PredictorViewController"})
        factory.add({"PredictorScene", identifier, "PredictorViewController",
                     [] { return std::make_unique<PredictorViewController>(); }, "Advanced Toning Controls",
                     QSize(1280, 860), "PLMPredictorWindow"});
    factory.add({"PredictorScene", "PrintFirstPredictorViewController", "PrintFirstPredictorViewController",
                 [] { return std::make_unique<PrintFirstPredictorViewController>(); }, "Advanced Toning Controls",
                 QSize(1280, 860), "PLMPredictorWindow"});
}

}  // namespace palomir
