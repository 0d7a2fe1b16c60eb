#include "app/shell/screenshots/curve_screenshots.h"

#include <QCoreApplication>
#include <stdexcept>

#include "curves/ui/v2_quad_curve_blending_view_controller.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "profiles/documents/plm_file_loaders.h"

namespace palomir {

namespace {

std::shared_ptr<PLM_InkComponent> component(const char* relative) {
    auto loaded = readPLMComponent(std::filesystem::path(PALOMIR_SOURCE_DIR) / relative);
    if (!loaded) throw std::runtime_error(std::string(relative) + " did not load");
    return loaded;
}

}  // namespace

std::unique_ptr<QObject> quadCurveBlendingWindow() {
    ScreenWindow* window = WindowOpener::shared().makeWindow("QuadCurveBlending", "v2QuadCurveBlendingViewController");
    auto* screen = window ? dynamic_cast<v2QuadCurveBlendingViewController*>(window->screen()) : nullptr;
    if (!screen) throw std::runtime_error("the quad curve blending window is not registered");
    std::unique_ptr<QObject> owner(window);
    window->resize(1000, 620);
    window->show();
    QCoreApplication::processEvents();
    if (!screen->loadComponent(component("quadtools/testdata/Warm.plmc"), 0) ||
        !screen->loadComponent(component("quadtools/testdata/MyCurve.quad"), 1))
        throw std::runtime_error("the blend components were refused");
    screen->componentSelectionPopupButton->setCurrentIndex(1);
    screen->didChangeComponentSelection(1);
    MultiCurveControlView& control = *screen->blendControlView;
    for (auto [index, level] : {std::pair{1, 0.08}, {2, 0.45}, {3, 0.8}, {4, 0.9}}) {
        control.geometry().currentIndex = index;
        control.setActivePointOutput(level);
    }
    control.geometry().currentIndex = 2;
    control.setActivePointOutput(0.45);
    QCoreApplication::processEvents();
    return owner;
}

}  // namespace palomir
