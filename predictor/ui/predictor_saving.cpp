// Saving the predicted curves as a QuadToneRIP .quad.

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "core/quad/quad_data_file.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/qt_alert_service.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/engine/short_profile_name.h"
#include "predictor/ui/predictor_view_controller.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

void PredictorViewController::presentQuadProblemSheet(const QuadCurveProblem& problem) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = problem.title();
    alert.informativeText = problem.message() + " Nothing was saved.\n\n" + problem.advice();
    alert.buttons = {"OK"};
    QWidget* host = window();
    if (host == this) {
        alerts->run(alert);
        return;
    }
    alerts->beginSheet(alertParentFor(host), alert, [](AlertResponse) {});
}

void PredictorViewController::didPressSaveQuad() {
    QuadDataFile::Curves curves = session->quadCurve();
    if (curves.empty() && quadGraph) curves = quadGraph->quadCurve;
    if (curves.empty()) {
        setStatus("Run a prediction first — no quad to save");
        return;
    }
    const auto& profile = session->loadedProfile();
    const std::vector<std::string> markers =
        profile && profile->inkList ? *profile->inkList : defaultPredictorInkList();
    FittedQuadChannels fitted;
    try {
        fitted = fitQuadChannels(markers, curves);
    } catch (const QuadCurveProblem& problem) {
        setStatus("Quad not saved — " + problem.message());
        presentQuadProblemSheet(problem);
        return;
    }
    if (quadHasTonedHighlights(curves)) {
        Alert alert;
        alert.messageText = "Hold paper white for plain-paper areas?";
        alert.informativeText =
            "This quad is matched to the image's tonal range, so its highlights are a toned light gray — plain "
            "paper, borders, and no-image areas would print with ink.\n\nZero White Point holds the highlight so "
            "bare paper prints as paper white, ramping into the matched toning just below it.\n\nKeep Matched White "
            "Point saves the curve exactly as matched (every area is toned).";
        alert.buttons = {"Zero White Point", "Keep Matched White Point", "Cancel"};
        AlertService* alerts = AlertService::current();
        const int answer = alerts ? alerts->runModal(alert) : 2;
        if (answer == 0) {
            curves = zeroWhitePoint(curves, 12);
        } else if (answer != 1) {
            setStatus("Save cancelled");
            return;
        }
    }
    try {
        fitted = fitQuadChannels(markers, curves);
    } catch (const QuadCurveProblem& problem) {
        setStatus("Quad not saved — " + problem.message());
        presentQuadProblemSheet(problem);
        return;
    }
    auto file = std::make_shared<QuadDataFile>();
    std::string header = "## QuadToneRIP ";
    for (std::size_t i = 0; i < fitted.inks.size(); ++i) header += (i ? "," : "") + fitted.inks[i];
    file->printerInfo = header + "\n# PLM Predictor Output";
    file->inkList = quadChannelMarkers(fitted.inks);
    file->outputQuadCurveArray = fitted.curves;
    file->autoInstall = true;
    const std::string name = profile && profile->profileName ? *profile->profileName : std::string("Predictor");
    const std::string suggested =
        makeShortProfileName(name + "-" + predictorToneCode(session->targetA(), session->targetB()), "");
    if (file->inkList.empty()) return;
    QuadTextResult text;
    try {
        text = file->quadText(fitted.curves);
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(file, text.text, suggested);
}

}  // namespace palomir
