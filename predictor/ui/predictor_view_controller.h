#pragma once

#include <QPointer>
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/simd_cie_lab.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/screen.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/ui/hybrid_lab_curves_view.h"
#include "predictor/ui/predictor_target_rules.h"
#include "views/editors/blend_curve_control_view.h"
#include "views/panels/color_matching_image_view_controller.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace palomir {

class ColorSampleView;
class DoubleSlider;
class PointSceneView;
class QuadCurveProblem;
class PredictorImagePreviewViewController;
class QuadCurveGraph;
class SceneNode;
class ScreenWindow;
class SegmentedControl;
class VarnelRIPSavePanel;
struct HybridProfileV3;
struct PLMInkProfileStruct;

// The "Advanced Toning Controls" window: loads a toning profile into its own predictor
// session, sets a target (typed a*/b* with a tone curve, L*/a*/b* curves, or a measurement,
// process file, Photoshop curve or image fitted to the printable range), predicts the ink mix
// or blends the components by hand, and shows the result as curves, strips and points in a
// 3-D Lab view. Every outcome goes to the one status line. Outlets may be null (tests build
// the window without some of them).
class PredictorViewController : public Screen,
                                public HybridPredictorSessionDelegate,
                                public HybridLabCurvesViewDelegate,
                                public BlendCurveControlDelegate,
                                public ColorMatchingViewControllerDelegate,
                                public LinearizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* readyStatus = "Ready — Open a V3 Profile to begin";
    static constexpr const char* noPredictorStatus = "Load a V3 profile first to build predictor";
    static constexpr const char* grayRampText =
        "This profile holds only each component's gray ramp, so blended colors are estimated. For an accurate "
        "blend preview, print and measure the encoded blend chart (Final Profile Creation: Save Test Chart, then "
        "Print Test Chart) and save a V3 profile.";

    enum class ExternalTargetSource { measurements, photoshopCurve, imageColors };
    enum class RGBColorSpace { sRGB, adobeRGB1998 };
    // How an outside target's range is fitted: one of the two choices, or ask when it differs.
    enum class RangeRequest { normalize, match, ask };

    // executors: where the session builds and predicts (the shared pool when absent).
    explicit PredictorViewController(std::optional<SessionExecutors> executors = std::nullopt,
                                     QWidget* parent = nullptr);
    ~PredictorViewController() override;

    const std::shared_ptr<HybridPredictorSession> session;
    std::shared_ptr<SingleChannelLinearizationModel> linearizationModel;
    const HybridInterpolationColorSpace defaultInterpolationColorSpace = HybridInterpolationColorSpace::xyz;

    // ---- Outlets ----
    QProgressBar* isCalculatingSpinner = nullptr;
    QProgressBar* buildProgressBar = nullptr;
    QLabel* profileProgressLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QLineEdit* targetATextField = nullptr;
    QLineEdit* targetBTextField = nullptr;
    QComboBox* toneCurveModePopup = nullptr;
    ColorSampleView* targetColorSampleView = nullptr;
    ColorSampleView* predictedColorSampleView = nullptr;
    QuadCurveGraph* quadGraph = nullptr;
    QPushButton* saveQuadButton = nullptr;
    QPushButton* saveCMYKProfileButton = nullptr;
    PointSceneView* lab3DView = nullptr;
    QCheckBox* graphKCheckbox = nullptr;
    QCheckBox* graphKCCheckbox = nullptr;
    QCheckBox* graphKMCheckbox = nullptr;
    QCheckBox* graphKYCheckbox = nullptr;
    QCheckBox* graphTargetPointCheckBox = nullptr;
    QCheckBox* graphPredictedPointsCheckBox = nullptr;
    QCheckBox* graphDenseLabNodesCheckBox = nullptr;
    QTabWidget* predictorTabView = nullptr;
    QPushButton* openTargetButton = nullptr;
    QPushButton* createBlendedQuadButton = nullptr;
    QPushButton* openPrintLayoutButton = nullptr;
    QPushButton* showQuadGraphButton = nullptr;
    QPushButton* previewImageButton = nullptr;
    QPushButton* manualCurveButton = nullptr;
    QPushButton* openProfileButton = nullptr;
    HybridLabCurvesView* labCurvesView() const { return labCurvesView_; }
    // Connecting the editor hands it the session's curves and printable range.
    void setLabCurvesView(HybridLabCurvesView* view);
    SegmentedControl* labCurvesChannelSelector = nullptr;
    QPushButton* resetLabCurvesButton = nullptr;
    QLabel* pointSizeLabelOutlet = nullptr;
    DoubleSlider* pointSizeSlider = nullptr;
    DoubleSlider* opacitySlider = nullptr;
    // The opacity's value beside its slider, as point size has one.
    QLabel* opacityLabel = nullptr;
    QWidget* outputCurveControlsStack = nullptr;
    // On the Target tab while no predictor is ready: which profile to open.
    QLabel* noProfileLabel = nullptr;
    QWidget* componentVisibilityStack = nullptr;
    QWidget* showExtraWindowsStack = nullptr;
    QWidget* colorRampsStack = nullptr;
    QWidget* previewTabView = nullptr;
    QWidget* auxiliaryProfileControls = nullptr;
    ColorMatchingImageViewController* colorMatchingPanel = nullptr;

    const std::shared_ptr<SceneNode> labNodes;
    const std::shared_ptr<SceneNode> targetNodes;
    const std::shared_ptr<SceneNode> predictedNodes;
    const std::shared_ptr<SceneNode> denseLabNodes;

    QPointer<Screen> manualCurveEditor;
    QPointer<PredictorImagePreviewViewController> imagePreview;
    QComboBox* profileLibraryPopup = nullptr;
    std::vector<std::filesystem::path> libraryProfileURLs;
    bool sourceIsV1 = false;
    BlendCurveControlView* blendControlView = nullptr;
    SegmentedControl* blendComponentSelector = nullptr;
    QCheckBox* blendBalancedCheckbox = nullptr;
    QComboBox* blendPresetPopup = nullptr;
    QPushButton* resetBlendButton = nullptr;
    std::vector<std::string> blendPresetNames;
    ExternalTargetSource pendingTargetSource = ExternalTargetSource::measurements;
    std::optional<std::vector<simdCIELab>> lastExternalRawTarget;
    std::string lastExternalSourceName;
    SegmentedControl* targetRangeModeControl = nullptr;
    const RGBColorSpace curveColorSpace = RGBColorSpace::sRGB;

    std::string status() const;
    void setStatus(const std::string& text);

    // ---- Derived profile classes ----
    std::size_t componentCount() const;
    bool isGrayRampOnly() const;
    bool isTargetCapable() const;
    std::vector<QWidget*> profileDependentGroups() const;

    // ---- Tabs ----
    std::optional<int> tabIndex(const QWidget* view) const;
    std::optional<int> labCurveTabIndex() const;
    std::optional<int> blendTabIndex() const;
    std::string blendTabLabel() const;
    bool isBlendTabSelected() const;
    void selectBlendTab();
    bool shouldSelectTab(int index);
    // Finds the one tab widget under the window when none is connected.
    void adoptTabView();

    // ---- Profile loading ----
    void setUpPredictorScene();
    void loadDefaultProfile();
    void reloadProfileLibraryPopup();
    void profileLibrarySelectionChanged(int index);
    void openV3Profile();
    void openProfileData(const std::filesystem::path& url, const std::string& bytes);
    void loadV3Profile(const HybridProfileV3& profile, const std::filesystem::path& url);
    void loadV1Profile(const PLMInkProfileStruct& document);
    void removeAllLabNodes();
    void updateTargetControlsAvailability();
    // The cmyk profile button acts on a loaded profile of four components: until then it is
    // disabled and its tooltip says what it needs.
    void updateSaveCMYKProfileButton();
    std::optional<std::string> targetOutputNotice() const;

    // ---- Targets ----
    void targetATextFieldDidChange();
    void targetBTextFieldDidChange();
    void didSelectToneCurveMode(int index);
    void didSelectLabCurvesChannel(int segment);
    void resetLabCurves();
    void hybridUpdateManualCurve(const std::any& payload);
    void syncLabCurvesLOverride();
    void showTargetInLabCurves();
    void chooseExternalTarget();
    void loadExternalTargetFile(const std::filesystem::path& file);
    void loadProcessFileTarget(const std::filesystem::path& file);
    void loadPhotoshopCurveTarget(const std::filesystem::path& file);
    void loadImageColorTarget(const std::filesystem::path& file, const std::string& sourceName);
    void applyLinearizedTarget();
    void applyExternalTarget(const std::vector<simdCIELab>& list, const std::string& sourceName, RangeRequest request);
    void targetRangeModeChanged(int segment);
    void updateTargetRangeControl();
    // Paper and Dmax as pure K predicts them (paper L* capped at 100); none without a predictor.
    std::optional<std::pair<CIELab, CIELab>> printableEndPoints() const;
    void openManualCurveEditor();

    // ---- Prediction and blends ----
    void scheduleCalculatePrediction();
    void triggerCalculatePrediction();
    // The target's points, strips and announcement, as the session holds it now.
    void showTargetViews();
    void calculatePredictedValues();
    void showGrayRampOnlyAlert(const std::string& title);
    void configureBlendControls();
    void reloadBlendPresetPopup();
    void applyBlendPreset(const std::string& name);
    void blendPresetChanged(int index);
    void blendComponentChanged(int segment);
    void blendBalancedChanged(bool on);
    void resetBlendCurves();
    void startDefaultManualBlend();
    void openPrintLayout();
    void showImagePreview();
    void showQuadGraphPanel();
    // Whether a prediction request waits for the next pass of the event loop.
    bool predictionPending() const;

    // ---- Saving ----
    void didPressSaveQuad();
    void presentQuadProblemSheet(const QuadCurveProblem& problem);
    // After the .quad was written: the same curves (in the profile's channel order) as a
    // quad preset in the profile library, named after the file.
    void saveVarnelChromePreset(const std::filesystem::path& quadURL, const std::vector<std::vector<double>>& curves,
                                const std::vector<std::string>& inkList);
    void didPressSaveVarnelCMYKProfile();
    // The VarnelRIP save panel of the cmyk save (the Qt panel when unset).
    std::function<std::unique_ptr<VarnelRIPSavePanel>()> varnelRIPSavePanelMaker;

    // ---- Graphs and 3-D scene ----
    void graphComponentCurves();
    void autoPlotDenseLabNodes();
    void graphDenseLabNodes(bool on);
    void rebuildTargetNodes();
    void rebuildPredictedNodes();
    void pointSizeSliderDidChange(double value);
    void opacitySliderDidChange(double value);
    void showFirstComponentQuad();
    void updateKOnlyBackground();

    // ---- Delegates ----
    void sessionDidLoadProfile(HybridPredictorSession& session) override;
    void sessionDidLoadV3Profile(HybridPredictorSession& session) override;
    void sessionDidUpdateBuildProgress(HybridPredictorSession& session, double fraction) override;
    void sessionDidBuildPredictor(HybridPredictorSession& session) override;
    void sessionDidUpdateTarget(HybridPredictorSession& session) override;
    void sessionDidUpdatePrediction(HybridPredictorSession& session) override;
    void sessionDidFailWithMessage(HybridPredictorSession& session, const std::string& message) override;
    void labCurvesViewDidUpdate(HybridLabCurvesView& view, const std::vector<double>& l, const std::vector<double>& a,
                                const std::vector<double>& b) override;
    void blendCurveControl(BlendCurveControlView& view, const std::vector<std::vector<double>>& outputs) override;
    void colorMatchingImageDidChange(const std::filesystem::path& file) override;
    void didUpdateLinearizedQuad(const std::vector<std::vector<double>>&) override {}
    void didUpdateCorrectionCurve() override;

private:
    // The left column (profile, the Target, Lab Curve and Blend Curves tabs, the extra
    // windows and the status) beside the right one (the 3-D view, its switches and sliders,
    // the quad graph); one function per pane.
    void buildInterface();
    void buildProfileRow(QWidget* left, QVBoxLayout* leftColumn);
    void buildTargetTab();
    HybridLabCurvesView* buildLabCurveTab();
    void buildBlendTab();
    void buildExtraWindowsAndStatus(QWidget* left, QVBoxLayout* leftColumn);
    void buildLabViewAndSwitches(QWidget* right, QVBoxLayout* rightColumn);
    void buildPointSliders(QWidget* right, QVBoxLayout* rightColumn);
    void buildQuadGraph(QWidget* right, QVBoxLayout* rightColumn);
    void viewDidLoad();
    void setSpinner(bool running);
    void hideBuildProgress();
    void showFieldsFromSession();
    std::vector<std::shared_ptr<SceneNode>> groups() const;
    std::vector<bool> componentBoxes() const;

    // The pass that runs once control returns to the event loop, however many target changes
    // came before it: what the Lab-curves editor left for it to show, then the prediction.
    void runCoalescedPass();

    HybridLabCurvesView* labCurvesView_ = nullptr;
    QTimer* coalescedPassTimer_ = nullptr;
    bool predictionRequested_ = false;
    // Set while the Lab-curves editor's edit reaches the session.
    bool deferTargetViews_ = false;
    bool targetViewsPending_ = false;
    int currentTab_ = 0;
    bool revertingTab_ = false;
    NotificationCenter::Token manualCurveToken_;
};

// The same window, made by its own pair for interfaces that print first.
class PrintFirstPredictorViewController : public PredictorViewController {
    Q_OBJECT
public:
    using PredictorViewController::PredictorViewController;
};

}  // namespace palomir
