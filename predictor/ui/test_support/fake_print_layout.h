#pragma once

// A print layout screen for the predictor windows' tests: registered under the print
// layout's pair, it records the chart pages and target refreshes it is handed.

#include <vector>

#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir::predictor_ui_testing {

class SheetLayoutViewController : public Screen, public PredictorPrintLayoutIntake {
    Q_OBJECT
public:
    // What every instance was handed, and what they answer to a chart page.
    static inline std::vector<ChartPageRequest> requests;
    static inline int refreshes = 0;
    static inline bool takesChartPages = true;

    void refreshPredictorTarget() override { ++refreshes; }
    bool addChartPage(const ChartPageRequest& request) override {
        requests.push_back(request);
        return takesChartPages;
    }
};

// Registers the fake for the object's lifetime; closes the layouts it opened afterwards.
class RegisteredFakePrintLayout {
public:
    RegisteredFakePrintLayout() {
        SheetLayoutViewController::requests.clear();
        SheetLayoutViewController::refreshes = 0;
        SheetLayoutViewController::takesChartPages = true;
        ScreenFactory::shared().add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                                     [] { return std::make_unique<SheetLayoutViewController>(); }, std::nullopt,
                                     std::nullopt, std::nullopt});
    }
    ~RegisteredFakePrintLayout() {
        ScreenFactory::shared().remove("PrintLayoutScene", "SheetLayoutViewController");
        for (ScreenWindow* window : WindowRegistry::shared().windows())
            if (window->screen() && window->screen()->typeName() == "SheetLayoutViewController") delete window;
    }
    RegisteredFakePrintLayout(const RegisteredFakePrintLayout&) = delete;
    RegisteredFakePrintLayout& operator=(const RegisteredFakePrintLayout&) = delete;
};

}  // namespace palomir::predictor_ui_testing
