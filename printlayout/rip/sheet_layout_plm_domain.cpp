// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/rip/sheet_layout_plm_domain.h"

#include <utility>

#include "core/quad/quad_curve_saving.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/print_ticket.h"
#include "predictor/engine/predictor_notifications.h"
#include "printlayout/rip/target_hash.h"
#include "printlayout/window/sheet_layout_host.h"
#include "rip/printer_directory.h"
#include "views/sheet/print_guidance_accessory_controller.h"

namespace palomir {

// Only stores its arguments; no announcement arrives until observeNotifications has run.
SheetLayoutPLMDomain::SheetLayoutPLMDomain(SheetLayoutHost& window, RipContext ctx)
    : window_(window), ctx_(std::move(ctx)) {}

// The observations go first, so no handler runs on a half-destroyed domain.
SheetLayoutPLMDomain::~SheetLayoutPLMDomain() { observations_.clear(); }

// The handlers capture a bare `this`, so their tokens are kept in observations_ for the destructor
// to drop.
void SheetLayoutPLMDomain::observeNotifications() {
    auto& center = NotificationCenter::shared();
    observations_.push_back(
        center.observe(correctionCurveNotification, [this](const std::any& p) { curveUpdated(p); }));
    observations_.push_back(
        center.observe(colorInkArraysNotification, [this](const std::any& p) { colorRampsUpdated(p); }));
    observations_.push_back(
        center.observe(didUpdatePredictorTargetNotification, [this](const std::any& p) { predictorTargetUpdated(p); }));
    observations_.push_back(center.observe(kDidInstallQuadCurve, [this](const std::any& p) { quadCurveInstalled(p); }));
    window_.refreshRIPModeControls();
}

// The namespace qualifier is needed: inside the class the plain name would find this member
// instead of the free function.
std::optional<RIPTarget> SheetLayoutPLMDomain::ripTarget(const std::string& queueName) const {
    return palomir::ripTarget(ctx_, queueName);
}

// The loaded check comes first because the sheet view is read only once it exists. Callers that
// return early on false rely on this and then use sheetView() without a check of their own.
bool SheetLayoutPLMDomain::inQtrPositive() const {
    return window_.isViewLoaded() && window_.sheetView().document().layout.outputMode == SheetOutputMode::qtrPositive;
}

// ---- Notification handlers

void SheetLayoutPLMDomain::curveUpdated(const std::any& payload) {
    // The pointer form of any_cast gives null for a payload of another type, so such an
    // announcement is ignored instead of throwing.
    const auto* curve = std::any_cast<std::vector<double>>(&payload);
    if (!curve || curve->empty()) return;
    window_.setCorrectionCurve(*curve);
    window_.applyCorrectionCurveToSheet();
    window_.setCurveName(std::string("Linearization curve"));
}

void SheetLayoutPLMDomain::colorRampsUpdated(const std::any& payload) {
    const auto* ramps = std::any_cast<std::vector<std::vector<CIELab>>>(&payload);
    if (!ramps || ramps->empty() || !window_.isViewLoaded()) return;
    SheetView& view = window_.sheetView();
    // The ramps only decorate an existing default profile; without one they are dropped, not kept
    // for later.
    if (!view.document().defaultProfile) return;
    SoftProofRamps proof;
    proof.measured = ramps->front();
    // The second ramp arrives in the opposite order and is stored reversed: L values 10, 50, 90
    // become 90, 50, 10. Further ramps are ignored.
    if (ramps->size() > 1) proof.target.assign((*ramps)[1].rbegin(), (*ramps)[1].rend());
    view.modifyDocument([&](SheetDocument& d) { d.defaultProfile->ramps = std::move(proof); });
}

void SheetLayoutPLMDomain::predictorTargetUpdated(const std::any& payload) {
    const auto* target = std::any_cast<std::vector<CIELab>>(&payload);
    if (!target || target->empty()) return;
    // Stored before the mode check, so a target announced in another output mode is there when
    // outputModeDidChange later builds the profile.
    latestPredictorTarget_ = *target;
    if (!inQtrPositive()) return;
    applyPredictorProfileToSheet();
    window_.sheetView().invalidatePreviews();
    window_.refreshPrintButtonTitle();
    handRampsToEditor();
}

void SheetLayoutPLMDomain::quadCurveInstalled(const std::any& payload) {
    const auto* name = std::any_cast<std::string>(&payload);
    if (!name || name->empty()) return;
    qtrProfileName_ = *name;
    curveNameKnown_ = true;
    // The hash is taken from the target held at this moment and stored with the curve's name, so
    // that a later target can be told from the one in force at the install. This happens in any
    // output mode; only the sheet updates below depend on it.
    installedTargetHash_ = targetHash(latestPredictorTarget_);
    installedCurveName_ = *name;
    if (!inQtrPositive()) return;
    applyPredictorProfileToSheet();
    window_.refreshPrintButtonTitle();
    window_.refreshStatusLine();
}

// ---- Soft proof

void SheetLayoutPLMDomain::applyPredictorProfileToSheet() {
    if (!window_.isViewLoaded()) return;
    // Built from scratch and put in place of the whole default profile, so a curve or measured
    // ramp that was there is gone afterwards. With no target yet, the profile carries just the
    // name and the process kind.
    TileProfile profile;
    profile.name = qtrProfileName_;
    profile.processKind = ProcessKind::positive;
    if (!latestPredictorTarget_.empty()) profile.ramps = SoftProofRamps{{}, latestPredictorTarget_};
    window_.sheetView().modifyDocument([&](SheetDocument& d) { d.defaultProfile = std::move(profile); });
}

void SheetLayoutPLMDomain::removePredictorProfileFromSheet() {
    if (!window_.isViewLoaded()) return;
    SheetView& view = window_.sheetView();
    const auto& current = view.document().defaultProfile;
    // The match goes by the profile's shape, not by who set it. A default profile with its own
    // curve, or of another process kind, stays when the mode changes.
    if (!current || !current->curve.empty() || current->processKind != ProcessKind::positive) return;
    view.modifyDocument([](SheetDocument& d) { d.defaultProfile.reset(); });
}

void SheetLayoutPLMDomain::outputModeDidChange() {
    if (inQtrPositive()) {
        applyPredictorProfileToSheet();
    } else if (window_.isViewLoaded()) {
        removePredictorProfileFromSheet();
        // Calibration does not outlast the positive mode: leaving that mode switches it off, and
        // only when it was on.
        if (window_.sheetView().document().layout.ripCalibration) setCalibrationMode(false);
    }
    window_.refreshRIPModeControls();
}

// ---- What the window's print road asks for

void SheetLayoutPLMDomain::configurePrintGuidance(PrintGuidanceAccessoryController& accessory) {
    // In other output modes the accessory is left exactly as it came.
    if (!inQtrPositive()) return;
    const auto& defaultProfile = window_.sheetView().document().defaultProfile;
    accessory.quadCurveName = defaultProfile ? std::optional<std::string>(defaultProfile->name) : std::nullopt;
    accessory.curvePreset = lastRenderCurvePreset_;
    // Stays false when there is no printer list, no chosen printer or no such queue; only a
    // classified driver can turn it on.
    accessory.isVarnelRIP = false;
    accessory.plainPrinterName = plainPrinterName();
    const auto& printerName = window_.printInfo().printerName;
    if (!ctx_.printers || !printerName) return;
    if (const auto printer = ctx_.printers->find(*printerName))
        accessory.isVarnelRIP = PrinterDriverKind::classify(printer->makeAndModel, *PPDFilterProbe::shared()).kind ==
                                PrinterDriverKind::Case::varnelRIP;
}

// The curve key is written only for a curve this window knows of: the default name names
// no installable curve and would override the queue's preset one.
void SheetLayoutPLMDomain::applyRIPPrintSettings(PrintTicket& ticket) {
    if (!inQtrPositive()) return;
    const bool sixteenBit = window_.sheetView().document().layout.use16BitOutput;
    const bool writeCurve = curveNameKnown_ && !qtrProfileName_.empty();
    // A ticket without a printer is looked up under the empty name, which quadToneFolder refuses.
    const auto target = ripTarget(ticket.printerName.value_or(""));
    // Null both when nothing was found and when the target is a curve folder, so both cases go on
    // to the QuadToneRIP keys below.
    if (const auto* queue = target ? std::get_if<VarnelRIPQueue>(&*target) : nullptr) {
        if (writeCurve) ticket.settings["VarnelCurveSet"] = qtrProfileName_;
        ticket.settings["ColorModel"] = sixteenBit ? "VarnelGray16" : "VarnelGray8";
        // The stored driver name is translated into the queue's own choice. When no entry matches,
        // the ticket's Resolution is left as it was.
        if (varnelProfileResolution_)
            for (const auto& resolution : queue->resolutions)
                if (resolution.driverName == *varnelProfileResolution_) {
                    ticket.settings["Resolution"] = resolution.choice;
                    break;
                }
        return;
    }
    // Reached by whatever is not a VarnelRIP queue. The curve goes under a different key here, and
    // the fixed dither and resolution replace values already in the ticket.
    if (writeCurve) ticket.settings["ripCurve1"] = qtrProfileName_;
    ticket.settings["ColorModel"] = sixteenBit ? "QTRIP16" : "QTRIP";
    ticket.settings["stpDither"] = "Ordered";
    ticket.settings["Resolution"] = "2880";
}

std::optional<std::string> SheetLayoutPLMDomain::printConditionNotes() {
    if (!window_.isViewLoaded()) return std::nullopt;
    const SheetDocument& document = window_.sheetView().document();
    // Calibration is tested first, so its warning takes the place of the quad note instead of
    // joining it.
    if (document.layout.ripCalibration) return " \u00b7 CALIBRATION MODE \u2014 prints unmanaged (no color management)";
    if (document.layout.outputMode != SheetOutputMode::qtrPositive) return std::nullopt;
    // Prefers the name on the sheet, which can differ from qtrProfileName_ once another default
    // profile is set. The warnings are then appended in a fixed order, so both can appear in one
    // note.
    std::string note =
        " \u00b7 printing through quad: " + (document.defaultProfile ? document.defaultProfile->name : qtrProfileName_);
    if (plainPrinterName()) note += " \u00b7 not a RIP printer";
    if (needsQuadInstall()) note += " \u00b7 \u26a0\ufe0e target changed \u2014 re-install quad before printing";
    return note;
}

std::optional<std::string> SheetLayoutPLMDomain::plainPrinterName() const {
    const auto& printerName = window_.printInfo().printerName;
    if (!ctx_.printers || !printerName) return std::nullopt;
    const auto printer = ctx_.printers->find(*printerName);
    // An unknown queue is treated like a RIP printer here: no name comes back, so the notes do not
    // call it a plain printer.
    if (!printer || PrinterDriverKind::classify(printer->makeAndModel, *PPDFilterProbe::shared()).isRIP())
        return std::nullopt;
    return printer->displayName;
}

void installSheetLayoutPLMDomainFactory(RipContext ctx) {
    setSheetLayoutDomainFactory(
        [ctx = std::move(ctx)](SheetLayoutHost& window) -> std::unique_ptr<SheetLayoutDomainIntegrating> {
            // The context is copied, not moved, because the factory runs again for later windows
            // and must keep its own.
            return std::make_unique<SheetLayoutPLMDomain>(window, ctx);
        });
}

}  // namespace palomir
