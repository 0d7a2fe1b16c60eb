#pragma once

// The print layout window's RIP side: one per window, made by the factory the shell
// installs. It follows the curves, colour ramps, predictor targets and curve installs that
// other windows announce, and maps the ticket's printer to a QuadToneRIP curve folder or a
// VarnelRIP queue. The controller owns it; it never outlives the controller.

#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/uuid.h"
#include "printlayout/rip/rip_target.h"
#include "printlayout/window/sheet_layout_domain_integrating.h"
#include "rip/rip_paths.h"
#include "sheet/sheet_document.h"

namespace palomir {

class SheetLayoutViewController;

// The names the RIP side follows.
inline constexpr const char* correctionCurveNotification = "com.Quillmoor.didUpdateCorrectionCurve";
inline constexpr const char* colorInkArraysNotification = "com.Quillmoor.updatedColorInkArrays";

class SheetLayoutPLMDomain : public SheetLayoutDomainIntegrating {
public:
    SheetLayoutPLMDomain(SheetLayoutViewController& controller, RipContext ctx);
    ~SheetLayoutPLMDomain() override;
    SheetLayoutPLMDomain(const SheetLayoutPLMDomain&) = delete;
    SheetLayoutPLMDomain& operator=(const SheetLayoutPLMDomain&) = delete;

    // ---- SheetLayoutDomainIntegrating
    void observeNotifications() override;
    bool installPredictorCurve() override;
    bool confirmInstalledQuad() override;
    void applyRIPPrintSettings(PrintTicket& ticket) override;
    void configurePrintGuidance(PrintGuidanceAccessoryController& accessory) override;
    std::optional<std::string> printConditionNotes() override;
    bool needsQuadInstall() override;
    void outputModeDidChange() override;
    void setCalibrationMode(bool on) override;
    void applyAutoSettingsForAddedImages(const std::vector<URL>& urls) override;
    void printCalibrationSheet(std::optional<SheetBitmap> image) override;
    bool showProfileMenu(const Uuid& imageID, QWidget* anchor) override;
    bool qtrCurveWasPreset() const override { return qtrCurveWasPreset_; }
    void setQtrCurveWasPreset(bool preset) override { qtrCurveWasPreset_ = preset; }
    bool lastRenderCurvePreset() const override { return lastRenderCurvePreset_; }
    void setLastRenderCurvePreset(bool preset) override { lastRenderCurvePreset_ = preset; }

    // ---- The RIP destination of a queue name; none for a printer without a RIP.
    std::optional<RIPTarget> ripTarget(const std::string& queueName) const;

    // ---- The predictor's soft proof: a curve-less positive default profile named after the curve.
    void applyPredictorProfileToSheet();
    // Takes only a curve-less positive default profile off the sheet.
    void removePredictorProfileFromSheet();

    // ---- Notification handlers; each reads only the payload.
    void curveUpdated(const std::any& payload);
    void colorRampsUpdated(const std::any& payload);
    void predictorTargetUpdated(const std::any& payload);
    void quadCurveInstalled(const std::any& payload);

    // ---- Fields
    const RipContext& context() const { return ctx_; }
    const std::vector<CIELab>& latestPredictorTarget() const { return latestPredictorTarget_; }
    const std::string& qtrProfileName() const { return qtrProfileName_; }
    // Whether qtrProfileName names a curve this window installed, preset or was handed;
    // until then prints leave the queue's preset curve alone.
    bool curveNameKnown() const { return curveNameKnown_; }
    const std::optional<std::string>& varnelProfileResolution() const { return varnelProfileResolution_; }
    const std::optional<std::uint64_t>& installedTargetHash() const { return installedTargetHash_; }
    const std::optional<std::string>& installedCurveName() const { return installedCurveName_; }
    const std::optional<Uuid>& profileMenuTargetID() const { return profileMenuTargetID_; }

private:
    bool inQtrPositive() const;

    SheetLayoutViewController& controller_;
    RipContext ctx_;
    std::vector<CIELab> latestPredictorTarget_;
    std::string qtrProfileName_ = "QTR quad";
    bool curveNameKnown_ = false;
    std::optional<std::string> varnelProfileResolution_;
    std::optional<std::uint64_t> installedTargetHash_;
    std::optional<std::string> installedCurveName_;
    bool qtrCurveWasPreset_ = false;
    bool lastRenderCurvePreset_ = false;
    std::optional<Uuid> profileMenuTargetID_;
    std::vector<NotificationCenter::Token> observations_;
};

// Makes every layout window opened from now on create a SheetLayoutPLMDomain over `ctx`.
void installSheetLayoutPLMDomainFactory(RipContext ctx);

}  // namespace palomir
