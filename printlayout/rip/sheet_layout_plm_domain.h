#pragma once

// The print layout window's RIP side: one per window, made by the factory the shell
// installs. It follows the curves, colour ramps, predictor targets and curve installs that
// other windows announce, and maps the ticket's printer to a QuadToneRIP curve folder or a
// VarnelRIP queue. It reaches the window only through SheetLayoutHost. The controller owns
// it; it never outlives the controller.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/curves/correction_domain.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/uuid.h"
#include "printlayout/rip/profile_menu_model.h"
#include "printlayout/rip/rip_target.h"
#include "printlayout/window/sheet_layout_domain_integrating.h"
#include "rip/rip_paths.h"
#include "rip/varnel_chrome_profile.h"
#include "sheet/sheet_document.h"

namespace palomir {

class Image;
class SheetLayoutHost;

// The names the RIP side follows.
inline constexpr const char* correctionCurveNotification = "com.Quillmoor.didUpdateCorrectionCurve";
inline constexpr const char* colorInkArraysNotification = "com.Quillmoor.updatedColorInkArrays";

// A QObject, so that the window's menus and deferred work can hold it weakly.
class SheetLayoutPLMDomain : public QObject, public SheetLayoutDomainIntegrating {
    Q_OBJECT
public:
    SheetLayoutPLMDomain(SheetLayoutHost& window, RipContext ctx);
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
    // The window's printer's name when it is a known queue that is no RIP printer.
    std::optional<std::string> plainPrinterName() const;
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

    // ---- Install & Print of the predictor's curve
    struct CurveNameAnswer {
        std::string name;
        bool savePreset = true;
    };
    // None when cancelled.
    std::optional<CurveNameAnswer> askCurveName();
    std::string defaultCurveName() const;
    // Sets the QuadToneRIP queue's Curve 1, colour model and dither with lpoptions (no
    // shell); its outcome is not examined, a launch failure only logged.
    // False, having said why, when the queue's name cannot be handed to lpoptions.
    bool presetQueueCurve(const std::string& queue, const std::string& curve);

    // ---- Predictor targets, chart pages and Calibration Mode
    void refreshPredictorTarget();
    // `proofImage` may be null: the target's swatch, when it has 256 values, stands in.
    void addChartPage(const URL& url, const std::vector<CIELab>& targetLab, const Image* proofImage,
                      const std::string& profileName, const std::optional<ChartCaption>& caption);
    static std::optional<Image> targetSwatchImage(const std::vector<CIELab>& target);
    void syncCalibrationModeControls();
    void stashFilmExtras();
    void restoreFilmExtras();

    // ---- Notification handlers; each reads only the payload.
    void curveUpdated(const std::any& payload);
    void colorRampsUpdated(const std::any& payload);
    void predictorTargetUpdated(const std::any& payload);
    void quadCurveInstalled(const std::any& payload);

    // ---- Correction profiles opened on the window: .vcp, .plmc, .vdn and .cube (any other
    // extension is read as .cube text). No image: the sheet default.
    void openCorrectionProfile(const std::filesystem::path& file, const std::optional<Uuid>& imageID);
    // The .vdn or .cube file as a profile; none when unreadable or without a curve.
    // Nothing when the file gives no curve; `problem`, when given, then says why where the
    // reader can (a .cube names the line at fault).
    std::optional<TileProfile> readCorrectionFile(const std::filesystem::path& file, std::string* problem = nullptr);
    // The file's marker, else the answer remembered for the file, else the user's (remembered).
    CorrectionDomain resolveCurveDomain(const std::filesystem::path& file, std::optional<CorrectionDomain> marker);
    void applyCorrectionProfile(const VarnelChromeProfile& profile, const std::filesystem::path& file,
                                const std::optional<Uuid>& imageID);

    // ---- The correction-profile menu of one image (built afresh each time it opens).
    std::vector<ProfileMenuItem> profileMenuItems(const Uuid& imageID) const;
    // What a menu item does, for the image of the last menu.
    void performProfileMenuAction(ProfileMenuAction action, const std::optional<std::filesystem::path>& file);
    void chooseProfileFile(const Uuid& imageID);
    // The menu shown last, while it is open.
    QMenu* profileMenu() const { return profileMenu_; }

    // ---- A profile's quad curve installed into the printer's RIP and preset on its queue.
    void installProfileForQueue(const std::string& profileName,
                                const std::optional<std::vector<std::vector<double>>>& quadCurves,
                                const std::optional<std::vector<std::string>>& inkList,
                                const std::vector<CIELab>& softProofLab,
                                const std::optional<std::vector<CIELab>>& measuredLab,
                                const std::optional<VarnelChromeProfile>& profile);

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
    struct PrintExtras {
        double borderInches = 0;
        bool marks = false;
        bool labels = false;
    };
    const std::optional<PrintExtras>& stashedPrintExtras() const { return stashedPrintExtras_; }

private:
    bool inQtrPositive() const;
    // The ticket printer's name as the user knows it, for alerts and status texts.
    std::string printerDisplayName() const;
    // The ramps handed to an open image editor: the sheet default profile's.
    void handRampsToEditor();
    // A profile for the whole sheet: negative-film output, the default profile and its
    // process kind, no undo step.
    void makeSheetDefault(const TileProfile& profile);

    SheetLayoutHost& window_;
    RipContext ctx_;
    std::vector<CIELab> latestPredictorTarget_;
    std::string qtrProfileName_ = "QTR quad";
    bool curveNameKnown_ = false;
    std::optional<std::string> varnelProfileResolution_;
    std::optional<std::uint64_t> installedTargetHash_;
    std::optional<std::string> installedCurveName_;
    bool qtrCurveWasPreset_ = false;
    bool lastRenderCurvePreset_ = false;
    std::optional<PrintExtras> stashedPrintExtras_;
    std::optional<PixelColorMode> pixelColorModeBeforeCalibration_;
    std::optional<Uuid> profileMenuTargetID_;
    QPointer<QMenu> profileMenu_;
    std::vector<NotificationCenter::Token> observations_;
};

// Makes every layout window opened from now on create a SheetLayoutPLMDomain over `ctx`.
void installSheetLayoutPLMDomainFactory(RipContext ctx);

}  // namespace palomir
