// The window's ways in to its RIP side from the predictor and profile-creation windows.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

void SheetLayoutViewController::refreshPredictorTarget() {
    if (auto* plm = dynamic_cast<SheetLayoutPLMDomain*>(domain())) plm->refreshPredictorTarget();
}

bool SheetLayoutViewController::addChartPage(const ChartPageRequest& request) {
    auto* plm = dynamic_cast<SheetLayoutPLMDomain*>(domain());
    if (!plm) return false;
    std::optional<ChartCaption> caption;
    if (request.caption)
        caption = ChartCaption{request.caption->title, request.caption->quadFileName, request.caption->page,
                               request.caption->attribution};
    plm->addChartPage(URL::fileURL(request.image), request.targetLab, nullptr, request.profileName, caption);
    return true;
}

}  // namespace palomir
