#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/simd_cie_lab.h"
#include "measurements/located_lab_sample.h"
#include "platform/foundation/clock.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen.h"
#include "predictor/engine/hybrid_predictor_session.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace palomir {

class DoubleSlider;
class MeasurementDataFileProcessor;
class PointSceneView;
class SceneNode;
class SegmentedControl;
struct HybridProfileV3;

// The "Advanced Profile Creation" window: turns a linearized version-1 toning profile into a
// dense version-3 profile. It saves the encoded chart quads and opens chart pages in the
// print layout, reads the measured pages into its session, follows the predictor build in
// its status line and 3-D Lab view, and saves the .plm with its compiled .plmx beside it.
// Which step the user is on shows only in which controls are visible; none is ever
// disabled. Outlets may be null (tests build the window without some of them).
class ProfileCreationViewController : public Screen,
                                      public ProfileCreationMeasurementIntake,
                                      public HybridPredictorSessionDelegate {
    Q_OBJECT
public:
    static constexpr const char* readyStatus = "Ready — Open a linearized PLM profile to generate the test charts";

    // executors: where the session builds (the shared pool when absent).
    explicit ProfileCreationViewController(std::optional<SessionExecutors> executors = std::nullopt,
                                           QWidget* parent = nullptr);
    ~ProfileCreationViewController() override;

    const std::shared_ptr<HybridPredictorSession> session;

    // ---- Outlets ----
    QProgressBar* buildProgressBar = nullptr;
    QLabel* profileProgressLabel = nullptr;
    PointSceneView* lab3DView = nullptr;
    QWidget* statusLableStackView = nullptr;
    QWidget* testChartStackView = nullptr;
    QWidget* measurementButtonStackView = nullptr;
    QWidget* componentVisibilityStackView = nullptr;
    QCheckBox* graphKCheckbox = nullptr;
    QCheckBox* graphKCCheckbox = nullptr;
    QCheckBox* graphKMCheckbox = nullptr;
    QCheckBox* graphKYCheckbox = nullptr;
    QCheckBox* denseLabNodesCheckbox = nullptr;
    QPushButton* openProfileButton = nullptr;
    QPushButton* savePLMButton = nullptr;
    QPushButton* saveTestChartButton = nullptr;
    QPushButton* showExpectedChartButton = nullptr;
    QPushButton* printTestChartButton = nullptr;
    QLabel* step2Label = nullptr;
    QPushButton* openMeasurementPg1Button = nullptr;
    QPushButton* showMeasuredPatchGridButton = nullptr;
    QPushButton* openMeasurmentsPage2Button = nullptr;
    SegmentedControl* page2ModeControl = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* confidenceLabel = nullptr;
    DoubleSlider* pointSizeSlider = nullptr;
    DoubleSlider* opacitySlider = nullptr;
    QLabel* pointSizeLabelOutlet = nullptr;
    QLabel* opacityOutlet = nullptr;

    // The seven point groups of the 3-D view, in the order they sit under the scene's root.
    const std::shared_ptr<SceneNode> embeddedNodes;
    const std::shared_ptr<SceneNode> measuredNodes;
    const std::shared_ptr<SceneNode> interpolatedNodes;
    const std::shared_ptr<SceneNode> page2MeasuredNodes;
    const std::shared_ptr<SceneNode> page2InterpolatedNodes;
    const std::shared_ptr<SceneNode> labNodes;
    const std::shared_ptr<SceneNode> denseLabNodes;

    // The last page-1 file's located samples and name, for the measured patch grid.
    std::vector<LocatedLabSample> rawLocatedSamples;
    std::optional<std::string> rawMeasurementFileName;

    // Where a rendered chart's caption takes its time from.
    Clock clock;

    std::string status() const;
    void setStatus(const std::string& text);

    // ---- Profiles and measurements ----
    void openPLMProfile();
    // The chosen file's bytes, read as version 3 or version 1.
    void openPLMProfileData(const std::filesystem::path& url, const std::string& bytes);
    void loadV3Profile(const HybridProfileV3& profile, const std::filesystem::path& url);
    void page2ModeChanged(int segment);
    void openMeasurements();
    void loadPage1Measurements(std::shared_ptr<MeasurementFile> file) override;
    void openPage2Measurements();
    void loadPage2Measurements(std::shared_ptr<MeasurementFile> file);
    void showMeasuredPatchGrid();
    void saveV3Profile();

    // ---- Test-chart pages ----
    void saveEncodedTestChart();
    void showExpectedChart();
    void printTestChart();
    void openChartInPrintLayout(int page);
    // The library TIFF of a page (copied there from the resources when missing), or none.
    std::optional<std::filesystem::path> chartImageURL(int page) const;
    std::optional<std::filesystem::path> writeChartImage(int page, const std::vector<std::string>& lines) const;

    // ---- 3-D Lab view ----
    static std::shared_ptr<SceneNode> makeLabSphereNode(const std::vector<double>& lab);
    void plotComponentLab(SceneNode& group, const std::vector<std::vector<simdCIELab>>& componentLab);
    void graphEmbeddedComponentLab();
    void graphMeasuredComponentLab();
    void graphComponentCurves();
    void autoPlotDenseLabNodes();
    void graphDenseLabNodes(bool on);
    void refreshComponentGraphs();
    void pointSizeSliderDidChange(double value);
    void opacitySliderDidChange(double value);
    void applyPointSize(double value);
    void applyOpacity(double value);

    // ---- HybridPredictorSessionDelegate ----
    void sessionDidLoadProfile(HybridPredictorSession& session) override;
    void sessionDidLoadV3Profile(HybridPredictorSession& session) override;
    void sessionDidLoadMeasurements(HybridPredictorSession& session) override;
    void sessionDidUpdateBuildProgress(HybridPredictorSession& session, double fraction) override;
    void sessionDidBuildPredictor(HybridPredictorSession& session) override;
    void sessionDidFailWithMessage(HybridPredictorSession& session, const std::string& message) override;

private:
    // The steps in a column beside the 3-D view: the profile, the test chart, the
    // measurements, saving, then the component switches, the point sliders, progress and
    // status.
    void buildInterface();
    void buildProfileStep(QWidget* controls, QVBoxLayout* column);
    void buildTestChartStep(QWidget* controls, QVBoxLayout* column);
    void buildMeasurementsStep(QWidget* controls, QVBoxLayout* column);
    void buildComponentSwitches(QWidget* controls, QVBoxLayout* column);
    void buildPointSliders(QWidget* controls, QVBoxLayout* column);
    void buildProgressAndStatus(QWidget* controls, QVBoxLayout* column);
    // Reads a chart page for the session; false, with the status given, when it has none.
    bool processChartPage(MeasurementDataFileProcessor& processor, std::shared_ptr<MeasurementFile> file,
                          const char* failed, const char* empty);
    void viewDidLoad();
    std::vector<bool> componentBoxes() const;
    std::string loadedProfileName() const;
    std::size_t referenceSampleCount() const;
    std::size_t loadedComponentCount() const;
    void addDenseNodes();
    std::vector<std::shared_ptr<SceneNode>> groups() const;
};

}  // namespace palomir
