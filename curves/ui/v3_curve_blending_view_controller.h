#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/printers/ink_list.h"
#include "core/quad/quad_data_file.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/ui/screen.h"
#include "predictor/engine/kcmy_ink_model.h"
#include "views/panels/color_matching_image_view_controller.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace palomir {

class ColorSampleView;
class DoubleSlider;
class Image;
class MeasurementFile;
class PointSceneView;
class QuadCurveGraph;
class SceneNode;
class PLM_Profile;

// The four-ink toning blend window: opens a four-component toning profile (and offers its
// encoded chart for printing), takes a target tone typed, measured or from an image, asks
// the four-ink model for the K, C, M, Y blend that prints it, shows the inks, the target and
// the prediction in a 3-D Lab view, strips and a curve graph, and saves the blended .quad.
class v3CurveBlendingViewController : public Screen,
                                      public LinearizationDelegate,
                                      public ColorMatchingViewControllerDelegate {
    Q_OBJECT
public:
    using LabRows = std::vector<std::vector<double>>;
    // How the window makes its linearization models; tests hand in models of their own.
    struct LinearizationFactory {
        std::function<std::shared_ptr<SingleChannelLinearizationModel>(std::shared_ptr<MeasurementFile>,
                                                                       LinearizationDelegate*)>
            fromFile;
        std::function<std::shared_ptr<SingleChannelLinearizationModel>(const LabRows&, LinearizationDelegate*)>
            fromLabValues;
    };

    explicit v3CurveBlendingViewController(QWidget* parent = nullptr);
    ~v3CurveBlendingViewController() override;

    std::shared_ptr<SingleChannelLinearizationModel> linModel;
    InkList printer;
    std::shared_ptr<KCMY_InkModel> cmykInkModel;
    std::shared_ptr<QuadDataFile> quadData = std::make_shared<QuadDataFile>();
    double targetA = 0;
    double targetB = 0;

    QPointer<QProgressBar> isCalculatingSpinner;
    QPointer<QLineEdit> targetATextField;
    QPointer<QLineEdit> targetBTextField;
    QPointer<ColorSampleView> targetColorSampleView;
    QPointer<ColorSampleView> PredictedColorSampleView;
    QPointer<PointSceneView> lab3DView;
    QPointer<QuadCurveGraph> quadGraph;
    QPointer<QCheckBox> graphKComponentLabCheckbox;
    QPointer<QCheckBox> graphCComponentLabCheckbox;
    QPointer<QCheckBox> graphMComponentLabCheckbox;
    QPointer<QCheckBox> graphYComponentLabCheckbox;
    QPointer<QCheckBox> graphTargetPointCheckBox;
    QPointer<QCheckBox> graphPredictedPointsCheckBox;
    QPointer<DoubleSlider> pointSizeSlider;
    QPointer<DoubleSlider> opacitySlider;
    QPointer<QLabel> pointSizeLabelOutlet;
    QPointer<QLabel> opacityOutlet;
    QPointer<QPushButton> saveQuadButton;
    std::shared_ptr<SceneNode> labNodes;
    std::shared_ptr<SceneNode> targetNodes;
    std::shared_ptr<SceneNode> predictedNodes;

    LinearizationFactory linearizationFactory;
    // Where an opened profile's components are loaded into its model (the global
    // user-initiated queue; tests hold a load back).
    std::function<void(std::function<void()>)> componentLoadQueue;

    QPushButton* button(const QString& title) const;

    // Actions.
    void openProfile();
    // openProfile after the panel, with the profile as read.
    void openProfile(std::shared_ptr<PLM_Profile> profile);
    void targetATextFieldDidChange();
    void targetBTextFieldDidChange();
    void openTargetMeasurements();
    void openKCMYEncodedMeasurements();
    void calculatePredictedValues();
    void didPressSaveQuad();
    void updateBaseComponentLab3DView();
    void graphTargetPointsDidChange();
    void graphPredictedPointsDidChange();
    void pointSizeSliderDidChange();
    void opacitySliderDidChange();
    void showTargetImagePanel();

    // Own operations.
    void graphComponentRamps(const std::vector<std::vector<simdCIELab>>& ramps);
    void graphTargetPoints(const std::vector<simdCIELab>& target);
    void graphPredictedPoints(const std::vector<simdCIELab>& predicted);
    void setPointScale(double scale);
    std::optional<QuadDataFile::Curves> prepareQuadData(const QuadDataFile::Curves& curves);
    void linearizationTargetDidChange();
    void predictionDidUpdate();
    void didSelectTargetImage(const Image& image);

    void didUpdateLinearizedQuad(const std::vector<std::vector<double>>& quad) override;
    void didUpdateCorrectionCurve() override;
    void colorMatchingImageDidChange(const std::filesystem::path& file) override;

private:
    class PredictionRelay;
    // The left column's panes: the 3-D view with its check boxes, the point sliders.
    void buildLab3DView(QVBoxLayout* left);
    void buildPointSliders(QVBoxLayout* left);
    // The right column's: the file buttons, the target row (it returns its Calculate button),
    // the colour strips with the quad graph and Save.
    void buildFileButtons(QVBoxLayout* right);
    QPushButton* buildTargetRow(QVBoxLayout* right);
    void buildSampleStripsAndGraph(QVBoxLayout* right);
    void replaceLinearizationModel(std::shared_ptr<SingleChannelLinearizationModel> model);
    void applyTypedTarget();
    void applyImageColours(const LabRows& labs);
    void showTarget(const std::vector<simdCIELab>& target);
    void showWhatTheProfileButtonsNeed();

    std::shared_ptr<char> alive_ = std::make_shared<char>();
    std::shared_ptr<PredictionRelay> relay_;
    QPointer<ColorMatchingImageViewController> imagePanel_;
};

}  // namespace palomir
