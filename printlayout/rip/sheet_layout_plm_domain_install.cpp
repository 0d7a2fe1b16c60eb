// Install & Print: whether the predictor's curve must go into the RIP before a print, the
// name dialog, the install into a VarnelRIP or QuadToneRIP queue with its queue preset, and
// the optional VarnelChrome preset in the profile library. Also the QuadToneRIP queue
// preset through lpoptions.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include <chrono>

#include "core/printers/printer_models.h"
#include "core/quad/curve_names.h"
#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/unicode_text.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/engine/short_profile_name.h"
#include "printlayout/printing/layout_diagnostics.h"
#include "printlayout/rip/quad_profile_builder.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/rip/target_hash.h"
#include "printlayout/window/sheet_layout_host.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/tool_operands.h"
#include "rip/varnel_rip_profile_saver.h"
#include "rip/varnel_rip_tools.h"

namespace palomir {

namespace {

// The curves come from the caller, while the ink list and target are read from the shared broker
// now, so pass curves just taken from that same broker's session.
PredictedQuad predictedQuad(const QuadCurves& curves) {
    const PredictorQuadBroker& broker = PredictorQuadBroker::shared();
    return {curves, broker.inkList(), broker.latestTargetLab()};
}

}  // namespace

std::string SheetLayoutPLMDomain::printerDisplayName() const {
    return palomir::printerDisplayName(ctx_, window_.printInfo().printerName.value_or(""));
}

// True when printing in QuadToneRIP positive mode would use a prediction whose target is not the
// one last recorded as installed. Other modes, a missing session and an empty curve give false, so
// the print goes ahead without an install.
bool SheetLayoutPLMDomain::needsQuadInstall() {
    if (!inQtrPositive()) return false;
    const PredictorQuadBroker& broker = PredictorQuadBroker::shared();
    const auto session = broker.session();
    if (!session || session->quadCurve().empty()) return false;
    // The comparison is on the hash of the Lab target, not on the curves or the name. With nothing
    // recorded yet it asks for an install.
    return !installedTargetHash_ || *installedTargetHash_ != targetHash(broker.latestTargetLab());
}

bool SheetLayoutPLMDomain::confirmInstalledQuad() { return true; }

// Joins the broker's profile name and the tone code of the target's a and b: profile "Predictor"
// with a and b both 0 gives "Predictor-NT". No session and an empty label both fall back to "Cst".
std::string SheetLayoutPLMDomain::defaultCurveName() const {
    const PredictorQuadBroker& broker = PredictorQuadBroker::shared();
    const auto session = broker.session();
    const std::string code = session ? toneClassLabel(toneClass(session->targetA(), session->targetB())) : "Cst";
    return makeShortProfileName(broker.profileName() + "-" + (code.empty() ? "Cst" : code), "");
}

// Returns nullopt when no alert service is present or the user cancels; the caller then stops
// without a message.
std::optional<SheetLayoutPLMDomain::CurveNameAnswer> SheetLayoutPLMDomain::askCurveName() {
    AlertService* alerts = AlertService::current();
    if (!alerts) return std::nullopt;
    Alert alert{AlertStyle::informational,
                "Name This Curve",
                "The quad installs under this name and is set as Curve 1 for the selected printer. It's sanitized for "
                "QuadToneRIP (\u2264 40 chars; letters, numbers, - or _).",
                {"Install & Print", "Cancel"}};
    AlertTextField field;
    field.initialText = defaultCurveName();
    field.width = 300;
    field.height = 24;
    alert.textFields = {field};
    alert.checkbox = AlertCheckbox{"Also save a VarnelChrome preset (.vcp) for soft proofing later", true};
    const AlertResponse response = alerts->run(alert);
    // Buttons count from 0 in the order given above, so 0 is "Install & Print".
    if (response.button != 0) return std::nullopt;
    // A missing or blank answer becomes the default name, so "  Warm " gives "Warm" and "   "
    // gives the default.
    std::string text(trimWhiteSpaceAndNewlines(response.texts.empty() ? std::string() : response.texts.front()));
    if (text.empty()) text = defaultCurveName();
    return CurveNameAnswer{makeShortProfileName(text, ""), response.checkboxOn};
}

// Checks the queue and the prediction before asking for a name, so the user is not asked to name a
// curve that cannot be installed. False means the print must not go on; a failed library preset
// just warns, because by then the curve is in the RIP.
bool SheetLayoutPLMDomain::installPredictorCurve() {
    const std::string printer = printerDisplayName();
    const std::string queueName = window_.printInfo().printerName.value_or("");
    const auto target = ripTarget(queueName);
    if (!target) {
        window_.showAlert("Not a QuadToneRIP or VarnelRIP printer",
                          "\u201c" + printer +
                              "\u201d isn\u2019t a QuadToneRIP or VarnelRIP queue. Select your Quad\u2026 or "
                              "Varnel\u2026 printer in the Printer popup, or switch to negative-film output.");
        return false;
    }
    const auto session = PredictorQuadBroker::shared().session();
    // A missing session and a session without curves end in the same "No prediction yet" alert.
    const QuadCurves curves = session ? session->quadCurve() : QuadCurves{};
    if (curves.empty()) {
        window_.showAlert("No prediction yet", "Run a prediction in the Predictor window first, then try again.");
        return false;
    }
    const auto answer = askCurveName();
    if (!answer) return false;
    const std::string& name = answer->name;
    const PredictedQuad quad = predictedQuad(curves);
    const TimePoint now = std::chrono::system_clock::now();
    const bool sixteenBit = window_.sheetView().document().layout.use16BitOutput;

    VarnelChromeProfile preset;
    if (const auto* queue = std::get_if<VarnelRIPQueue>(&*target)) {
        // Installing comes before the queue defaults: a refused profile returns here, so the queue
        // is not pointed at a curve set that was not installed.
        const VarnelChromeProfile profile = installAndPrintProfile(name, quad, *queue, now);
        const auto install = varnel_rip_saving::installForPrinting(ctx_, profile, name, *queue);
        if (!install.url) {
            window_.showAlert("Profile not installed", "VarnelRIP refused \u201c" + name + "\u201d for " + queue->name +
                                                           ":\n" + install.message);
            return false;
        }
        // Drops the resolution remembered from an earlier profile, which would otherwise be kept
        // beside the new curve.
        varnelProfileResolution_.reset();
        VarnelRIPTools::presetDefaults(ctx_, *queue, name, sixteenBit, std::nullopt);
        // Our own handler records the install while the post runs.
        NotificationCenter::shared().post(kDidInstallQuadCurve, name);
        // The library copy is changed after the install, so the printer's display name goes into
        // the preset and not into the profile handed to VarnelRIP.
        preset = profile;
        preset.curveName = name;
        preset.printer = printer;
    } else {
        // The last part of the folder path is also the name by which the PPD is looked up for the
        // printer's inks.
        const auto& folder = std::get<QuadToneRIPTarget>(*target).folder;
        const auto printerInks = printerInksFromPPD(ctx_, folder.filename().string());
        FittedQuadChannels fitted;
        try {
            // Throws when the predicted channels do not suit the printer's inks. This runs before
            // anything is written, which is what lets the alert say nothing was installed.
            fitted = fitQuadChannels(quad.inkList, curves, printerInks);
        } catch (const QuadCurveProblem& problem) {
            window_.showAlert("Curve not installed",
                              problem.message() + " Nothing was installed or printed.\n\n" + problem.advice());
            return false;
        }
        QuadDataFile model;
        // Two header lines: for the inks K, C and M they read "## QuadToneRIP K,C,M" and "# PLM
        // Predictor Output". The markers and curves below follow the same fitted inks, so names
        // and data stay in step.
        model.printerInfo = "## QuadToneRIP " + joinedText(fitted.inks, ",") + "\n# PLM Predictor Output";
        model.inkList = quadChannelMarkers(fitted.inks);
        model.outputQuadCurveArray = fitted.curves;
        // It announces the install itself, which our handler records.
        if (!installCurve(model, fitted.curves, name, folder)) return false;
        // A refused queue name ends the print although the curve is already installed;
        // presetQueueCurve has told the user so.
        if (!presetQueueCurve(queueName, name)) return false;
        preset = quadToneRIPPreset(PredictorQuadBroker::shared().profileName(), name, printer, quad, now);
    }
    // Reached by both branches once the install and the queue step are done; the early returns
    // leave the flag as it was.
    qtrCurveWasPreset_ = true;
    if (answer->savePreset && !preset.save(name))
        window_.showAlert("Preset not saved",
                          "The curve installed, but the VarnelChrome preset could not be written to the profile "
                          "library.");
    return true;
}

// Returns false for a refused queue name. A ProcessError from lpoptions is logged and still
// returns true, so the print continues with the curve installed.
bool SheetLayoutPLMDomain::presetQueueCurve(const std::string& queue, const std::string& curve) {
    // The queue name comes from the printer list; lpoptions would take "-x" as an option.
    if (auto refused = lpoptionsQueueRefusal(queue)) {
        layoutDiagnostic("[SheetLayout] lpoptions preset refused: " + *refused);
        window_.showAlert("Curve not preset", "The curve is installed, but " + *refused +
                                                  ", so it was not preset as Curve 1 for the queue.");
        return false;
    }
    // Without a loaded view there is no document to ask, and the preset falls back to the 8-bit
    // color model.
    const bool sixteenBit = window_.isViewLoaded() && window_.sheetView().document().layout.use16BitOutput;
    ProcessRunner runner{ctx_.paths.lpoptions,
                         {"-p", queue, "-o", "ripCurve1=" + curve, "-o",
                          std::string("ColorModel=") + (sixteenBit ? "QTRIP16" : "QTRIP"), "-o", "stpDither=Ordered"}};
    runner.timeout = ctx_.paths.lpoptionsTimeout;
    runner.outputLimit = ripToolOutputLimit;
    try {
        runner.run();  // what lpoptions answers is not examined
    } catch (const ProcessError& e) {
        layoutDiagnostic(std::string("[SheetLayout] lpoptions preset failed: ") + e.what());
    }
    return true;
}

}  // namespace palomir
