#include "app/shell/screenshots/linearization_screenshots.h"

#include <QCoreApplication>
#include <QPushButton>
#include <stdexcept>
#include <string>

#include "linearization/linearization_work_queue.h"
#include "linearization/manual_curve_segue_target.h"
#include "linearization/test_support/gray_chart_printer.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"

namespace palomir {

namespace {

std::unique_ptr<QObject> windowAround(std::unique_ptr<Screen> screen, const ScreenName& name, QSize size) {
    auto* window = new ScreenWindow(std::move(screen), ScreenFactory::shared().registration(name));
    window->resize(size);
    window->show();
    QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(window);
}

}  // namespace

// An 8-ink .quad whose K channel is the identity and whose other channels are empty.
std::string identityQuadText() {
    static const char* inks[] = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
    std::string text = "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK\n# Identity K for a first linearization\n";
    for (int c = 0; c < 8; ++c) {
        text += std::string("# ") + inks[c] + " Curve\n";
        for (int i = 0; i < 256; ++i) text += std::to_string(c == 0 ? 257 * i : 0) + "\n";
    }
    return text;
}

std::unique_ptr<v3LinearizationViewController> linearizationWithIdentityQuad(const std::filesystem::path& folder,
                                                                             std::shared_ptr<ManualWorkQueue> queue) {
    auto screen = std::make_unique<v3LinearizationViewController>(
        CorrectionTypePolicy{CorrectionTypePolicy::Kind::positiveOnly, true},
        v3LinearizationViewController::ModelMaker::onQueue(std::move(queue)));
    const auto quad = folder / "Identity K.quad";
    writeFileAtomically(quad, identityQuadText());
    if (!screen->loadInputQuadFromFile(quad)) throw std::runtime_error("the identity quad did not load");
    return screen;
}

std::unique_ptr<QObject> linearizationWindow() {
    static testing::TempDir folder;
    auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = linearizationWithIdentityQuad(folder.path(), queue);
    auto* linearization = screen.get();
    testing::GrayChartPrinter printer(folder.path());
    const auto ti3 = printer.printAndMeasure((*linearization->quadData->inputQuadCurveArray)[0], 1.6);
    const auto named = folder / "Baryta K ramp.ti3";
    std::filesystem::rename(ti3, named);
    if (!linearization->openMeasurementFile(named)) throw std::runtime_error("fakeread's readings did not load");
    auto window = windowAround(std::move(screen), linearizationScreen, {1180, 820});
    for (int idle = 0; idle < 3;) {
        const int ran = queue->runAll();
        QCoreApplication::processEvents();
        idle = ran == 0 ? idle + 1 : 0;
    }
    if (!linearization->model || !linearization->model->quadToSave) throw std::runtime_error("no linearized quad");
    linearization->showOriginalQuadGraphButton->click();
    return window;
}

std::unique_ptr<QObject> manualCurveEditorWindow() {
    auto screen = std::make_unique<v2ManualCurveViewController>();
    screen->prepareManualCurve({{0, 0}, {90, 130}, {200, 250}, {310, 345}, {400, 400}}, {});
    auto* editor = screen->curveEditor;
    auto window = windowAround(std::move(screen), manualCurveScreen, {440, 520});
    editor->mouseDown({200, 250});
    return window;
}

}  // namespace palomir
