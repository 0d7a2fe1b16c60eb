#pragma once

#include <QColor>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "linearization/multi_channel_linearization_model.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

namespace palomir {

class DoubleSlider;
class InkSampleViewPanelController;
class Lab3DPanelController;
class QorMultiLabView;
class QuadCurveGraph;

// The colour a profile component is drawn in: black for a black ink, else its mid Lab in sRGB.
QColor componentColor(const MultiChannelProfileComponent& component);
// The line colour of the component at `position` named `name` in the graph of all channels.
QColor componentInkColor(const std::string& name, std::size_t position);

// The "Multi-Channel Linearization" window: a toning profile and one chart measurement
// whose ramps, one per component, are linearized together; saves the linearized .plm (with
// chart pages) or the profile's encoded quad.
class MultiChannelLinearizationViewController : public Screen,
                                                public MultiChannelMeasurementIntake,
                                                public MultiChannelLinearizationDelegate {
    Q_OBJECT
public:
    using Model = MultiChannelLinearizationModel;
    using Channel = SingleChannelLinearizationModel;

    // queues: what each channel model computes on (serial queues when empty).
    explicit MultiChannelLinearizationViewController(Model::QueueFactory queues = {}, QWidget* parent = nullptr);
    ~MultiChannelLinearizationViewController() override;

    std::shared_ptr<Model> model;
    double rescalingFactor = 1.0;
    const std::unique_ptr<InkSampleViewPanelController> colorSamplePanel;
    const std::unique_ptr<Lab3DPanelController> lab3DPanel;

    // ---- Outlets ----
    QorMultiLabView* labView = nullptr;
    QuadCurveGraph* quadGraph = nullptr;
    QWidget* inkChannelSelectionStackView = nullptr;
    QComboBox* inkChannelMenu = nullptr;
    DoubleSlider* mainSmoothingSlider = nullptr;
    QLineEdit* mainSmoothingTextField = nullptr;
    DoubleSlider* quadSmoothingSlider = nullptr;
    QLineEdit* quadSmoothingTextField = nullptr;
    QComboBox* curveTypeSelectionMenu = nullptr;
    QLabel* dMaxLabel = nullptr;
    QLineEdit* measurementFileNameTextField = nullptr;
    QLineEdit* plmProfileNameTextField = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* showOriginalQuadGraphButton = nullptr;
    QTableView* originalMeasurementsTableView = nullptr;
    QCheckBox* exportEncodedQuadCheckbox = nullptr;
    QCheckBox* exportPage2Checkbox = nullptr;

    // MultiChannelMeasurementIntake
    void loadMeasurements(std::shared_ptr<MeasurementFile> file) override;
    // MultiChannelLinearizationDelegate
    void didLinearizeChannel(int channel) override;
    void didUpdateCorrectionCurves(int selectedChannel) override;

    void openPLMProfile();
    // The profile as opened, for a caller that read it itself.
    void takeProfile(MultiChannelProfileData data);
    void openMeasurementsFile();
    void selectChannel(int index);
    void showSelectedChannel();
    void showProfileComponent();
    void clearMeasuredViews();
    void graphAllChannels();
    void updateQuadGraph();
    void toggleOriginalCurves();
    QColor lineColor(int channel) const;
    void updateSmoothedLabGraph();
    void updateDMaxLabel();
    void rebuildInkChannelMenu();
    void applyMainSmoothing(int windowSize);
    void applyQuadSmoothing(double percent);
    void applyCurveType(int tag);
    void pivotMeasurements();
    void updateColorSamples();
    void showColorSamples();
    void showLab3DPanel();
    void updateLab3DPanel();
    void presentMeasuredPatchGrid();
    int measurementRowCount() const;
    void refreshAfterCorrectionCurvesUpdate(int selectedChannel);
    // "%.3f" of Dmax, "—" when it is not finite.
    static QString dmaxText(const std::vector<CIELab>& readings);
    // Target entries for the 3-D panel, one per measured reading.
    static std::vector<CIELab> reducedTarget(const std::vector<CIELab>& target, std::size_t measured);
    // Table text of a cell (columns step, L*, a*, b*).
    QString cellText(int row, int column) const;

    // ---- Saving ----
    enum class SaveState { linearized, measured, profile, nothing };
    SaveState saveState() const;
    void updateSaveButton();
    void didToggleExportEncodedQuad();
    void updateChartPageToolTips();
    void performSave();
    void saveEncodedQuad();

    // Target recomputations since creation (benchmarks read it).
    long targetRecomputations = 0;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The buttons no other function holds: the layout places them and the wiring connects
    // them.
    struct LooseButtons {
        QPushButton* openProfile = nullptr;
        QPushButton* openMeasurements = nullptr;
        QPushButton* pivot = nullptr;
        QPushButton* colorSamples = nullptr;
        QPushButton* lab3D = nullptr;
        QPushButton* patches = nullptr;
    };
    // The controls are made first, in their tab order, then laid out in the two columns (files
    // and the measurement table; graphs and controls) and wired.
    void buildInterface();
    void buildGraphsAndChannelMenu();
    void buildSmoothingAndTarget();
    void buildFileFieldsAndTable();
    LooseButtons buildButtons();
    QVBoxLayout* buildLeftColumn(const LooseButtons& buttons);
    QVBoxLayout* buildRightColumn(const LooseButtons& buttons);
    void connectControls(const LooseButtons& buttons);
    Channel* selectedChannel() const;
    const MultiChannelProfileComponent* selectedComponent() const;
    void reloadTable();
    void runCoalescedRefresh();

    Model::QueueFactory queues_;
    QStandardItemModel* table_ = nullptr;
    bool refreshPending_ = false;
    std::set<int> refreshSelected_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace palomir
