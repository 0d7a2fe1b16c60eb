// A profile's quad curve installed into the RIP that drives the selected printer, and the
// printer's queue preset to print with it.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/rip/sheet_layout_plm_domain.h"

#include <QLabel>

#include "core/quad/curve_names.h"
#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "platform/foundation/unicode_text.h"
#include "platform/printing/cups_printers.h"
#include "printlayout/rip/keep_existing_quad.h"
#include "printlayout/rip/qtr_curve_name.h"
#include "printlayout/rip/quad_profile_builder.h"
#include "printlayout/rip/target_hash.h"
#include "printlayout/window/sheet_layout_host.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/varnel_rip_profile_saver.h"
#include "rip/varnel_rip_tools.h"

namespace palomir {

// Works in two stages. The soft proof and curve name are put on the sheet first, whatever the
// printer; then run installs the curve if needed and presets the queue. If the second stage fails,
// the first remains in force.
void SheetLayoutPLMDomain::installProfileForQueue(const std::string& profileName,
                                                  const std::optional<std::vector<std::vector<double>>>& quadCurves,
                                                  const std::optional<std::vector<std::string>>& inkList,
                                                  const std::vector<CIELab>& softProofLab,
                                                  const std::optional<std::vector<CIELab>>& measuredLab,
                                                  const std::optional<VarnelChromeProfile>& profile) {
    const std::string printer = window_.printInfo().printerName.value_or("");
    const std::string shownPrinter = printerDisplayName();
    const auto target = ripTarget(printer);
    const auto* varnel = target ? std::get_if<VarnelRIPQueue>(&*target) : nullptr;
    // Each RIP has its own naming rule, and without a VarnelRIP queue the QTR rule is used. This
    // one name serves the sheet, the curve file and the preset, so they agree.
    const std::string curveName = varnel ? sanitizedProfileName(profileName) : qtrCurveName(profileName);
    const bool hasCurves = quadCurves && !quadCurves->empty();

    window_.applyOutputMode(SheetOutputMode::qtrPositive);
    qtrProfileName_ = curveName;
    curveNameKnown_ = true;
    latestPredictorTarget_ = softProofLab;
    applyPredictorProfileToSheet();
    if (window_.isViewLoaded()) {
        SheetView& view = window_.sheetView();
        // Done after applyPredictorProfileToSheet, so the measured ramp is written into the
        // default profile as that call leaves it. Without a default profile that has ramps there
        // is nowhere to put it.
        if (measuredLab && !measuredLab->empty() && view.document().defaultProfile &&
            view.document().defaultProfile->ramps)
            view.modifyDocument([&](SheetDocument& d) { d.defaultProfile->ramps->measured = *measuredLab; });
        view.invalidatePreviews();
    }

    // Remembers which curve and which target the queue was preset with. It runs after the preset
    // step in both RIP branches, so a failed attempt leaves the previous record standing.
    const auto recordPreset = [&] {
        qtrCurveWasPreset_ = true;
        installedCurveName_ = curveName;
        installedTargetHash_ = targetHash(softProofLab);
    };
    // Gives the status sentence on success and nullopt when the queue was not preset. Being a
    // lambda, it can return early from any branch and still reach the refresh at the end.
    const auto run = [&]() -> std::optional<std::string> {
        if (varnel) {
            const auto installed = varnel->installedCurveFiles();
            // Matches on the file name without its extension, exactly and by case. A curve already
            // there under this name is used as it is, without comparing contents.
            const bool present = std::any_of(installed.begin(), installed.end(), [&](const auto& file) {
                return file.location.stem().string() == curveName;
            });
            if (!present) {
                // The full profile is preferred; one is built from the quad data just when there
                // is none, as with a .plmc. With neither, the user is told to install the
                // original.
                std::optional<VarnelChromeProfile> toInstall = profile;
                if (!toInstall && hasCurves)
                    toInstall =
                        profileFromQuadData(curveName, *quadCurves, inkList.value_or(std::vector<std::string>{}),
                                            softProofLab, measuredLab, std::chrono::system_clock::now());
                if (!toInstall) {
                    window_.showAlert("Profile not installed",
                                      "\u201c" + curveName + "\u201d isn\u2019t installed for " + shownPrinter +
                                          " and this profile carries no curves \u2014 install the original .vcp, "
                                          "then choose the profile again.");
                    return std::nullopt;
                }
                const auto outcome = varnel_rip_saving::installForPrinting(ctx_, *toInstall, curveName, *varnel);
                if (!outcome.url) {
                    window_.showAlert("Profile not installed", "VarnelRIP refused \u201c" + curveName + "\u201d for " +
                                                                   shownPrinter + ":\n" + outcome.message);
                    return std::nullopt;
                }
            }
            // Overwritten on each pass here, so a profile that states no resolution clears the one
            // left by the profile before it.
            varnelProfileResolution_ = profile && profile->print ? profile->print->resolution : std::nullopt;
            const bool sixteenBit = window_.isViewLoaded() && window_.sheetView().document().layout.use16BitOutput;
            VarnelRIPTools::presetDefaults(ctx_, *varnel, curveName, sixteenBit, varnelProfileResolution_);
            recordPreset();
            return "Profile \u201c" + curveName + "\u201d ready \u2014 installed and preset as the Profile for " +
                   shownPrinter;
        }

        // VarnelRIP has returned by now, so a null pointer means the selected printer belongs to
        // neither RIP. The soft proof is already set, as the alert says.
        const auto* qtr = target ? std::get_if<QuadToneRIPTarget>(&*target) : nullptr;
        if (!qtr) {
            window_.showAlert("Select the RIP printer",
                              "The soft proof is active, but \u201c" + shownPrinter +
                                  "\u201d isn\u2019t a QuadToneRIP or VarnelRIP queue \u2014 select your Quad\u2026 "
                                  "or Varnel\u2026 printer, then choose this profile again to install and preset "
                                  "the curve.");
            return std::nullopt;
        }
        const std::filesystem::path& folder = qtr->folder;
        // The curve file is named after the curve in the queue's own folder: "Warm" is looked for
        // as Warm.quad.
        const std::filesystem::path file = folder / (curveName + ".quad");
        std::error_code error;
        // The overload with an error code does not throw. If the folder cannot be examined it
        // gives false, and the curve counts as not installed.
        const bool fileExists = std::filesystem::exists(file, error);
        // The common ending for a curve that is already there and for one just installed. If
        // presetQueueCurve fails, nothing is recorded and no status is shown.
        const auto preset = [&]() -> std::optional<std::string> {
            if (!presetQueueCurve(printer, curveName)) return std::nullopt;
            recordPreset();
            return "Profile \u201c" + curveName + "\u201d ready \u2014 curve installed and preset as Curve 1 for " +
                   shownPrinter;
        };
        // A profile without quad data can still be used when its curve is already installed, since
        // all that remains is the preset.
        if (!hasCurves) {
            if (fileExists) return preset();
            window_.showAlert("Curve not installed",
                              "\u201c" + curveName + "\u201d isn\u2019t installed for " + shownPrinter +
                                  " and this profile carries no quad data \u2014 install the original .quad, then "
                                  "choose the profile again.");
            return std::nullopt;
        }
        // The last part of the curve folder's path names the printer whose inks are looked up: a
        // folder ending in /QuadA is looked up as "QuadA".
        const auto printerInks = printerInksFromPPD(ctx_, folder.filename().string());
        FittedQuadChannels fitted;
        try {
            fitted = fitQuadChannels(inkList.value_or(std::vector<std::string>{}), *quadCurves, printerInks);
        } catch (const QuadCurveProblem& problem) {
            // Missing inks stop everything, even with a curve file in place, because the profile
            // calls for inks this printer lacks. Any other problem concerns the new curves alone,
            // so an installed file is still preset.
            const bool inksMissing = problem.kind() == QuadCurveProblem::Case::inksNotOnPrinter;
            if (!inksMissing && fileExists) return preset();
            window_.showAlert("Curve not installed", problem.message() + " \u201c" + curveName + "\u201d was not " +
                                                         (inksMissing ? "preset" : "installed") + " for " +
                                                         shownPrinter + ".\n\n" + problem.advice());
            return std::nullopt;
        }
        // An installed file is kept if keepExistingQuad accepts it for the fitted inks. Otherwise
        // the code goes on to install the new curves under the same name.
        if (fileExists && keepExistingQuad(file, fitted.inks, printerInks)) return preset();
        QuadDataFile model;
        // Header, markers and curves all come from the fitted result and not from the profile's
        // own ink list, so their order agrees. Fitted inks K and C give the first line "##
        // QuadToneRIP K,C".
        model.printerInfo = "## QuadToneRIP " + joinedText(fitted.inks, ",") + "\n# PLM VarnelChrome preset";
        model.inkList = quadChannelMarkers(fitted.inks);
        model.outputQuadCurveArray = fitted.curves;
        // The install reports its own failures; a success is heard back as a curve-installed
        // notification before the preset.
        if (!installCurve(model, fitted.curves, curveName, folder)) return std::nullopt;
        return preset();
    };
    const auto status = run();
    // Runs after failure too, because the output mode, curve name and soft proof changed before
    // run was called.
    window_.reloadImageQueue();
    window_.refreshStatusLine();
    if (status) window_.showStatusText(*status);
}

}  // namespace palomir
