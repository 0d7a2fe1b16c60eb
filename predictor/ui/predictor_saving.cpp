// Saving the predicted curves as a QuadToneRIP .quad with its library preset, and the
// profile's components as a VarnelRIP cmyk profile.

#include <QPushButton>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/plm_log.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dates.h"
#include "platform/ui/qt_alert_service.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/engine/short_profile_name.h"
#include "predictor/ui/predictor_view_controller.h"
#include "rip/rip_paths.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_rip_profile_saver.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/qt_varnel_rip_save_panel.h"

namespace palomir {

// Saves predicted curves as a .quad file and the profile's components as a cmyk profile. For the
// quad, the curves are fitted to channels, optionally given a zero white point, fitted again and
// turned into text for the save panel; once the file is saved, a callback stores a library preset
// from the same curves. For the cmyk profile, each usable component gets a role, and the resulting
// profile goes to its own save panel with its ink codes. A QuadCurveProblem raised on the way is
// shown to the user and ends the save.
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
    // The session's curves come first; the graph's are used only when the session has none.
    if (curves.empty() && quadGraph) curves = quadGraph->quadCurve;
    if (curves.empty()) {
        setStatus("Run a prediction first — no quad to save");
        return;
    }
    const std::vector<std::string> markers = predictorInkList(session.get());
    FittedQuadChannels fitted;
    // Fitted once before the white point question, so curves that cannot be saved are reported
    // before the user has to decide anything. The second fit below replaces this result.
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
        // The answer is the button's index: 0 zeroes the white point, 1 keeps the curves and
        // anything else cancels. Without an alert service it counts as 2, so toned highlights are
        // not saved without a choice.
        const int answer = alerts ? alerts->runModal(alert) : 2;
        if (answer == 0) {
            curves = zeroWhitePoint(curves, 12);
        } else if (answer != 1) {
            setStatus("Save cancelled");
            return;
        }
    }
    try {
        // Fitted again because zeroWhitePoint may have changed the curves, and the file must hold
        // the set the user chose.
        fitted = fitQuadChannels(markers, curves);
    } catch (const QuadCurveProblem& problem) {
        setStatus("Quad not saved — " + problem.message());
        presentQuadProblemSheet(problem);
        return;
    }
    auto file = std::make_shared<QuadDataFile>();
    std::string header = "## QuadToneRIP ";
    // Inks K, C and M give the first line "## QuadToneRIP K,C,M".
    for (std::size_t i = 0; i < fitted.inks.size(); ++i) header += (i ? "," : "") + fitted.inks[i];
    file->printerInfo = header + "\n# PLM Predictor Output";
    file->inkList = quadChannelMarkers(fitted.inks);
    file->outputQuadCurveArray = fitted.curves;
    file->autoInstall = true;
    // The callback holds copies of the curves and markers, with the white point choice applied but
    // before fitting, so a later prediction cannot change what the preset stores. The QPointer
    // makes the call do nothing if the controller is gone by then.
    file->onQuadSaved = [self = QPointer<PredictorViewController>(this), curves,
                         markers](const std::filesystem::path& url) {
        if (self) self->saveVarnelChromePreset(url, curves, markers);
    };
    const std::string name = predictorProfileName(session.get());
    const std::string suggested =
        makeShortProfileName(name + "-" + predictorToneCode(session->targetA(), session->targetB()), "");
    if (file->inkList.empty()) return;
    QuadTextResult text;
    // Writing the text can raise a QuadCurveProblem even after both fits passed; catching it here
    // ends the save before the panel opens.
    try {
        text = file->quadText(fitted.curves);
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(file, text.text, suggested);
}

void PredictorViewController::saveVarnelChromePreset(const std::filesystem::path& quadURL,
                                                     const std::vector<std::vector<double>>& curves,
                                                     const std::vector<std::string>& inkList) {
    VarnelChromeProfile preset;
    preset.version = 1;
    preset.kind = VarnelChromeProfile::Kind::quad;
    preset.profileName = predictorProfileName(session.get());
    // Taken from the saved file, so a name changed in the panel carries over: print.quad gives
    // print. The preset is saved under the same name.
    preset.curveName = quadURL.stem().string();
    preset.createdISO8601 = formatDate(Clock::system().now(), DatePattern::iso8601, 0);
    preset.quadCurves = curves;
    preset.inkList = inkList;
    preset.softProofLab = cielabEntries(session->targetLab());
    // By now the quad itself has been saved, so a preset failure is logged and does not undo it.
    if (!preset.save(*preset.curveName)) {
        plmLog(PLMLogLevel::error, PLMLogCategory::export_,
               "[Predictor] VarnelChrome preset could not be saved for " + *preset.curveName);
        return;
    }
    setStatus("Saved " + quadURL.filename().string() + " + VarnelChrome preset \u201c" + *preset.curveName +
              "\u201d to the profile library");
}

namespace {

const char* const needFourComponents =
    "Load a four-component (K, KC, KM, KY) ink profile first — a cmyk profile needs all four";

}  // namespace

// Run on each profile load, since the component count decides. didPressSaveVarnelCMYKProfile tests
// the same limit of four, so the two must change together.
void PredictorViewController::updateSaveCMYKProfileButton() {
    if (!saveCMYKProfileButton) return;
    const auto& profile = session->loadedProfile();
    const bool canSave = profile && profile->inkComponents.size() >= 4;
    saveCMYKProfileButton->setEnabled(canSave);
    saveCMYKProfileButton->setToolTip(canSave ? QString() : QString::fromUtf8(needFourComponents));
}

void PredictorViewController::didPressSaveVarnelCMYKProfile() {
    const auto& profile = session->loadedProfile();
    if (!profile || profile->inkComponents.size() < 4) {
        setStatus(needFourComponents);
        return;
    }
    std::vector<VarnelChromeProfile::VCPComponentCurves> entries;
    for (std::size_t i = 0; i < profile->inkComponents.size(); ++i) {
        const auto& component = *profile->inkComponents[i];
        // Components without curves or without a recognized role are left out; fromComponents then
        // decides whether the rest make a profile.
        if (!component.curveArray) continue;
        const auto role = cmykRole(component.name, i, profile->inkTypeDict);
        if (!role) continue;
        // The component's own ink list is preferred, then the profile's, then an empty one.
        entries.push_back({*role, component.inkList.value_or(profile->inkList.value_or(std::vector<std::string>{})),
                           *component.curveArray});
    }
    const std::string name = profile->profileName.value_or("Profile");
    const std::optional<VarnelChromeProfile> built = VarnelChromeProfile::fromComponents(
        name, entries, std::nullopt, std::nullopt, std::nullopt, std::nullopt, cielabEntries(session->targetLab()),
        "VarnelRIP cmyk profile from the ink profile \u201c" + name + "\u201d", std::string("Palomir-Pro"));
    if (!built) {
        setStatus(
            "Could not tell the K, KC, KM and KY components apart — name them so (or Black/Cyan/Magenta/Yellow) and "
            "try again");
        return;
    }
    VarnelRIPProfileSaver::Request request;
    request.profile = *built;
    request.suggestedName = name + "-CMYK";
    request.inkCodes = VarnelRIPProfileSaver::inkCodes(*built);
    request.requiresPrinter = true;
    request.copyToLibrary = true;
    // A maker, if set, supplies the panel and may return null, which ends the save; otherwise the
    // Qt panel is used.
    std::unique_ptr<VarnelRIPSavePanel> panel =
        varnelRIPSavePanelMaker ? varnelRIPSavePanelMaker() : std::make_unique<QtVarnelRIPSavePanel>();
    if (!panel) return;
    const auto outcome = varnel_rip_saving::save(RipContext::live(), *panel, request);
    // No outcome means there is no saved file to report, so the status line keeps its text.
    if (!outcome) return;
    std::string text = "Saved VarnelRIP cmyk profile " + outcome->url.filename().string();
    // The target may have no queue to name even after an install, so a general word stands in.
    if (outcome->installed)
        text += " and installed into " + (outcome->target.queue() ? outcome->target.queue()->name : "the queue");
    setStatus(text);
}

}  // namespace palomir
