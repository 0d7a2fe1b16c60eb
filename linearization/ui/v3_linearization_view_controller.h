#pragma once

#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/curves/cubic_curve_algorithm.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/correction_type_policy.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/screen.h"
#include "views/controls/forwarding_drop_overlay_view.h"
#include "views/graphs/qor_lab_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace palomir {

class DoubleSlider;
class InkSampleViewPanelController;
class MeasurementTableModel;
class QuadCurveGraph;
class ScreenWindow;
class VarnelDNTargetRamps;
class VarnelRIPSavePanel;
struct ChartReference;

// A modal alert with one "OK" button.
void presentSimpleAlert(AlertStyle style, const std::string& title, const std::string& text);
class v2ManualCurveViewController;

// The "Linearization" window: one measured gray ramp and an input .quad (or a .vcp's
// grayscale curves) drive one SingleChannelLinearizationModel; the window shows the Lab
// and quad graphs and the editable measurement table, and hands the correction to the
// image preview, the print layout and the colour panels.
class v3LinearizationViewController : public Screen,
                                      public PLMExternalFileOpening,
                                      public LinearizationMeasurementIntake,
                                      public LinearizationDelegate,
                                      public QorLabViewDelegate,
                                      public DropOverlayDelegate {
    Q_OBJECT
public:
    using Model = SingleChannelLinearizationModel;
    using ModelPtr = std::shared_ptr<Model>;
    using Curves = std::vector<std::vector<double>>;

    // How models are made: the engine's own by default, each with its serial queue.
    struct ModelMaker {
        std::function<ModelPtr(std::shared_ptr<MeasurementFile>, CorrectionCurveType, LinearizationDelegate*,
                               MeasurementDataUsage)>
            make;
        std::function<ModelPtr(Curves, CorrectionCurveType, LinearizationDelegate*)> makeStandIn;
        static ModelMaker engine();
        // Every model on the given queue (tests and benchmarks run it by hand).
        static ModelMaker onQueue(std::shared_ptr<LinearizationWorkQueue> queue);
    };

    struct PendingBaseCorrection {
        std::vector<double> curve;
        std::string name;
        int iteration = 1;
    };

    static constexpr const char* correctionNotification = "com.Quillmoor.didUpdateCorrectionCurve";
    static constexpr const char* colorInkNotification = "com.Quillmoor.updatedColorInkArrays";
    static constexpr const char* cachePointsNotification = "com.Quillmoor.cacheManualCurvePoints";

    explicit v3LinearizationViewController(CorrectionTypePolicy policy = CorrectionTypePolicy::current(),
                                           ModelMaker maker = ModelMaker::engine(), QWidget* parent = nullptr);
    ~v3LinearizationViewController() override;

    // ---- State ----
    const CorrectionTypePolicy correctionPolicy;
    std::shared_ptr<QuadDataFile> quadData;
    ModelPtr model;
    std::vector<point> cachedManualCurveInputs;
    double rescalingFactor = 1.0;
    Curves smoothedQuadValues;
    std::optional<std::filesystem::path> userSelectedFolderURL;
    std::optional<PendingBaseCorrection> pendingBaseCorrection;
    std::unique_ptr<InkSampleViewPanelController> colorSamplePanel;

    // ---- Outlets ----
    QorLabView* labView = nullptr;
    QuadCurveGraph* quadCurveGraph = nullptr;
    QTableView* originalMeasurementsTableView = nullptr;
    MeasurementTableModel* measurementTable = nullptr;
    QLabel* dMaxLabel = nullptr;
    QLineEdit* measurementFileNameTextField = nullptr;
    QLineEdit* quadFileNameTextField = nullptr;
    QPlainTextEdit* quadNotesTextView = nullptr;
    QCheckBox* usePositiveGravureCheckBox = nullptr;
    QComboBox* curveTypeSelectionMenu = nullptr;
    QComboBox* exportTypePopUpMenu = nullptr;
    DoubleSlider* mainSmoothingSlider = nullptr;
    QLineEdit* mainSmoothingTextField = nullptr;
    DoubleSlider* splineSmoothingSlider = nullptr;
    QLineEdit* splineSmoothingTextField = nullptr;
    DoubleSlider* quadSmoothingSlider = nullptr;
    QLineEdit* quadSmoothingTextField = nullptr;
    QCheckBox* invertQuadCheckbox = nullptr;
    QPushButton* showOriginalQuadGraphButton = nullptr;
    QLabel* refinementStatusLabel = nullptr;
    QPushButton* refineCorrectionButton = nullptr;
    QPushButton* manualCurveButton = nullptr;
    QPushButton* previewImageButton = nullptr;
    QPushButton* printLayoutButton = nullptr;
    ForwardingDropOverlayView* dropOverlay = nullptr;

    // ---- Loading (state and loading) ----
    CorrectionCurveType correctionType() const;
    // Dmax of a last L*, as the label shows it: "2.053", "0", "—".
    static QString dmaxText(double lastLightness);
    void showDmax(const std::vector<CIELab>& measurements);
    // The offer → load → regroup order of every way a measurement comes in.
    void takeMeasurementFile(std::shared_ptr<MeasurementFile> file);
    void openMeasurementsButton();
    bool openMeasurementFile(const std::filesystem::path& path);
    void loadInputQuad(std::shared_ptr<QuadDataFile> quad);
    // A .quad file; false, after an alert, when it is unreadable or carries no curves.
    bool loadInputQuadFromFile(const std::filesystem::path& path);
    // A dropped or handed-over .quad, through the shared quad reader.
    bool loadQuadThroughReader(const std::filesystem::path& path);
    bool loadInputQuadFromProfile(const std::filesystem::path& path, bool fromPanel);
    void openQuadFile();

    // PLMExternalFileOpening
    const std::set<std::string>& acceptedFileExtensions() const override;
    bool openExternalFile(const std::filesystem::path& path) override;
    // LinearizationMeasurementIntake
    bool offerCalibrationTargetReading(std::shared_ptr<MeasurementFile> file) override;
    void loadMeasurements(std::shared_ptr<MeasurementFile> file) override;
    void offerDeviceValueRegrouping() override;
    // LinearizationDelegate
    void didUpdateLinearizedQuad(const Curves& quad) override;
    void didUpdateCorrectionCurve() override;
    // QorLabViewDelegate
    void didEditMeasurements(const std::vector<CIELab>& measurements, bool endPointChanged) override;
    void didSelectMeasurement(int index) override;
    // DropOverlayDelegate
    Qt::DropAction dropOperation(const QMimeData& data) override;
    bool performDrop(const QMimeData& data) override;
    ForwardingDropOverlayView* overlay() override { return dropOverlay; }
    void setOverlayVisible(bool visible, DropAnimationContext& context) override;

    void refreshAfterCorrectionCurveUpdate();
    void showOutputQuad(const Curves& curves);
    void postColorInkArrays(const std::vector<std::vector<CIELab>>& arrays);
    // The last measurement file loaded (the regrouping offer works on it).
    std::shared_ptr<MeasurementFile> lastMeasurementFile() const { return lastMeasurementFile_; }

    // ---- Controls and measurement editing ----
    void didChangeCorrectionType();
    bool confirmCorrectionTypeBeforeSave();
    void didSelectCurveType(int tag);
    void didUpdateMainSmoothing(int value);
    void didUpdateSplineSmoothingTextField();
    void didUpdateSplineSmoothingSlider();
    void didUpdateQuadSmoothingSlider();
    void didUpdateQuadSmoothingTextField();
    void didUpdateInvertQuadCheckbox();
    void showOriginalQuadButton();
    // A committed table cell (columns 1-3).
    void onEnterInTextField(int row, int column, double value);
    void applyRawMeasurements(const std::vector<CIELab>& measurements, bool updateDmax);
    void pivotMeasurements();
    void sortMeasurements();
    void revertMeasurements();
    void showRevertedMeasurements();
    void didSelectExportFileType(int tag);
    std::optional<std::filesystem::path> chooseExportFolder();
    // quadToSave from the output quad and the invert and quad-smoothing controls as they stand.
    void rederiveQuadToSave();

    // ---- Calibration-target and chart-reference offers ----
    void readCalibrationTarget(std::shared_ptr<MeasurementFile> file, bool reportFailures);
    void showNewModel(Model& shown, const MeasurementFile* file, bool resetCurveType);
    void showCalibrationTargetReport(const VarnelDNTargetRamps& ramps);
    void chooseReferenceFile(const MeasurementFile* file);
    void useChartReference(const ChartReference& reference, const std::string& fileName, const MeasurementFile* file);
    void chooseChartReferenceFile();
    void openCalibrationTargetMeasurements();

    // ---- Saving and exports ----
    // Save: the export of the menu's selected tag (an unknown tag saves the .quad).
    void saveSelectedExport();
    bool exportRequirementMet(int tag) const;
    // What Save needs before the selected export can be written; empty when it can. Save
    // stays enabled and does nothing without it, so its tooltip says this.
    std::string saveRequirementText() const;
    void saveLinearizedQuad();
    void saveInkComponent();
    void exportGutenprintFolder();
    void writeGutenprintChannelFiles(const Curves& curves, const std::vector<std::string>& inkList,
                                     const std::filesystem::path& folder, const std::string& paperName);
    void exportMeasurementText();
    void exportICCProfile();
    void exportMeasuredSoftProofICC();
    void exportTargetSoftProofICC();
    // "wedge.txt" -> "wedge-PLM".
    static std::string measurementTextName(std::string field);
    void saveVarnelChromeProfile();
    void saveProcessFile();
    // The measurement file field, or "Process".
    std::string processName() const;
    // The save panel with VarnelRIP options a .vcp of a linearized quad goes through (tests
    // script one); when none is set, the file dialog with its options view.
    using VarnelRIPSavePanelMaker = std::function<std::unique_ptr<VarnelRIPSavePanel>()>;
    static VarnelRIPSavePanelMaker& varnelRIPSavePanelMaker();
    QPushButton* saveButton = nullptr;

    // ---- Refinement, manual curve, panels ----
    void loadCorrectionToRefine();
    void clearCorrectionToRefine();
    void applyPendingBaseCorrection(Model& target);
    void updateRefinementStatus();
    // A base correction is chosen: Stop Refining has something to stop.
    bool isRefining() const;
    static void installRefinementMenuItems();
    void updateManualCurve(const std::any& payload);
    void cacheManualCurveControlPoints(const std::any& payload);
    void showManualCurveEditor();
    void showImagePreview();
    void sendToPrintLayout();
    void showSampleViewPanel();
    void showMeasuredPatchGrid();
    // Enables the segue buttons whose screens are registered.
    void updateSegueButtons();
    QPointer<ScreenWindow> manualCurveWindow;
    QPointer<ScreenWindow> imagePreviewWindow;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The buttons no other function holds: the layout places them and the wiring connects
    // them.
    struct LooseButtons {
        QPushButton* openMeasurements = nullptr;
        QPushButton* openQuad = nullptr;
        QPushButton* readTarget = nullptr;
        QPushButton* chooseReference = nullptr;
        QPushButton* pivot = nullptr;
        QPushButton* sort = nullptr;
        QPushButton* revert = nullptr;
        QPushButton* colorSamples = nullptr;
        QPushButton* patches = nullptr;
    };
    // The controls are made first, in their tab order, then laid out in the two columns and
    // wired.
    void buildInterface();
    void buildGraphsAndTable();
    void buildFileFieldsAndChoices();
    void buildSmoothingControls();
    LooseButtons buildButtons();
    QVBoxLayout* buildLeftColumn(const LooseButtons& buttons);
    QVBoxLayout* buildRightColumn(const LooseButtons& buttons);
    void connectControls(const LooseButtons& buttons);
    void viewDidLoad();
    void replaceModel(ModelPtr next);
    void showModelInLabView();
    void smoothedRefresh();
    void applySmoothing(int window);
    bool prepareQuadForSaving();
    double quadSmoothingPercent() const;

    ModelMaker maker_;
    // The main smoothing field's text waiting for the next turn of the event loop.
    std::optional<QString> pendingMainSmoothingText_;
    std::shared_ptr<MeasurementFile> lastMeasurementFile_;
    NotificationCenter::Token manualCurveObservation_;
    NotificationCenter::Token cachePointsObservation_;
};

}  // namespace palomir
