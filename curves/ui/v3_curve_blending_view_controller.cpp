/*
 * Predicts how the four inks of a profile blend towards a target colour and shows ramps, target
 * and prediction as 3-D points, colour strips and a curve graph. Opening a profile creates the ink
 * model; typed targets, prediction and saving return early without it. A target comes from typed
 * a* and b* values, from measurements or from an image, the last two by way of a linearization
 * model that reports back to the window. Calculate starts the prediction, and its result returns
 * through a relay and the main queue to predictionDidUpdate(). Raw delegate pointers are cut when
 * a model is replaced or the window goes away.
 */
#include "curves/ui/v3_curve_blending_view_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "core/quad/encoded_quad.h"
#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "curves/ui/curve_window_alerts.h"
#include "curves/ui/target_image_colours.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numbers.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/point_scene_view.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "predictor/engine/kcmy_lab_encoded_ink_predictor_model.h"
#include "predictor/engine/kcmy_simd_lab.h"
#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/plm_profile.h"
#include "views/editors/resample_lab_rows.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"
#include "views/panels/lab_sphere_node.h"

namespace palomir {

namespace {

// The order matters: fitQuadChannels() receives these names together with the blended curves, and
// the two are paired by position. The static list is built once, on first use.
const std::vector<std::string>& blendMarkers() {
    static const std::vector<std::string> markers{"# K Curve",  "# C Curve",  "# M Curve",  "# Y Curve",
                                                  "# LC Curve", "# LM Curve", "# LK Curve", "# LLK Curve"};
    return markers;
}

// Turns Lab values into the plain rows that resampleLabRows() takes, one row for each value in the
// same order; an empty input gives no rows.
std::vector<std::vector<double>> rowsOf(const std::vector<simdCIELab>& labs) {
    std::vector<std::vector<double>> rows;
    rows.reserve(labs.size());
    for (const auto& lab : labs) rows.push_back(lab.LAB);
    return rows;
}

// One decimal, halves away from zero, in C-locale digits.
QString oneDecimal(double value) { return QString::fromStdString(formatFixed(std::round(value * 10) / 10, 1)); }

// Values for which makeLabNode() returns no node are skipped, so the group can end up with fewer
// points than there are values.
void addLabNodes(SceneNode& group, const std::vector<simdCIELab>& labs) {
    for (const auto& lab : labs)
        if (auto node = makeLabNode(lab.LAB)) group.addChildNode(std::move(node));
}

// Keeps toggled from firing, for callers that redraw the points themselves. The blocker restores
// the box's earlier signal state when it leaves scope.
void setCheckedQuietly(QCheckBox* box, bool on) {
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

}  // namespace

// The four-ink model's delegate: reports on the model's prediction queue, so it only posts
// to the main queue, where the window is reached only while it still exists.
class v3CurveBlendingViewController::PredictionRelay : public v3BlendingDelegate {
public:
    // The raw window pointer is only as good as alive: it may be used only after the weak pointer
    // has been found unexpired.
    PredictionRelay(v3CurveBlendingViewController* window, std::weak_ptr<char> alive)
        : window_(window), alive_(std::move(alive)) {}
    void predictionDidUpdate() override {
        // Copies the two members instead of capturing the relay, which may be gone when the job
        // runs. The check is made inside the job, on the main thread where widgets are destroyed,
        // so the window cannot disappear between the check and the call.
        MainQueue::post([window = window_, alive = alive_] {
            if (alive.lock()) window->predictionDidUpdate();
        });
    }

private:
    v3CurveBlendingViewController* window_;
    std::weak_ptr<char> alive_;
};

// The relay is built from this and alive_. Members are initialised in the order of their
// declaration, so alive_ has to be declared before relay_.
v3CurveBlendingViewController::v3CurveBlendingViewController(QWidget* parent)
    : Screen(parent), relay_(std::make_shared<PredictionRelay>(this, alive_)) {
    setTitle("Four-Ink Toning Blend");
    // The window makes its linearization models and starts its component load through these
    // replaceable functions, so another source or queue can be put in without touching the
    // actions. The delegate passed in is the window itself.
    linearizationFactory.fromFile = [](std::shared_ptr<MeasurementFile> file, LinearizationDelegate* delegate) {
        return SingleChannelLinearizationModel::make(std::move(file), CorrectionCurveType::positve, delegate,
                                                     MeasurementDataUsage::Correction);
    };
    linearizationFactory.fromLabValues = [](const LabRows& labs, LinearizationDelegate* delegate) {
        return SingleChannelLinearizationModel::makeWithLabValues(labs, delegate);
    };
    componentLoadQueue = [](std::function<void()> job) { GlobalQueue::userInitiated(std::move(job)); };

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    outer->addLayout(left, 1);
    buildLab3DView(left);
    buildPointSliders(left);

    auto* right = new QVBoxLayout();
    outer->addLayout(right, 1);
    buildFileButtons(right);
    // The Calculate button has no member of its own; it is returned here for its connection and
    // found by title later.
    QPushButton* calculate = buildTargetRow(right);
    buildSampleStripsAndGraph(right);

    connect(targetATextField, &QLineEdit::editingFinished, this, [this] { targetATextFieldDidChange(); });
    connect(targetBTextField, &QLineEdit::editingFinished, this, [this] { targetBTextFieldDidChange(); });
    connect(calculate, &QPushButton::clicked, this, [this] { calculatePredictedValues(); });
    connect(saveQuadButton, &QPushButton::clicked, this, [this] { didPressSaveQuad(); });
    // Must follow the build calls above: it looks buttons up by title and dereferences what it
    // finds, as it does saveQuadButton.
    showWhatTheProfileButtonsNeed();
    // The boxes and sliders got their starting values before these connections were made, so no
    // handler runs while the point groups below are still unset.
    for (QCheckBox* ink : {graphKComponentLabCheckbox.data(), graphCComponentLabCheckbox.data(),
                           graphMComponentLabCheckbox.data(), graphYComponentLabCheckbox.data()})
        connect(ink, &QCheckBox::toggled, this, [this] { updateBaseComponentLab3DView(); });
    connect(graphTargetPointCheckBox, &QCheckBox::toggled, this, [this] { graphTargetPointsDidChange(); });
    connect(graphPredictedPointsCheckBox, &QCheckBox::toggled, this, [this] { graphPredictedPointsDidChange(); });
    connect(pointSizeSlider, &DoubleSlider::valueChanged, this, [this] { pointSizeSliderDidChange(); });
    connect(opacitySlider, &DoubleSlider::valueChanged, this, [this] { opacitySliderDidChange(); });

    // The three point groups under the scene's root, components first.
    labNodes = std::make_shared<SceneNode>("LabNodes");
    targetNodes = std::make_shared<SceneNode>("TargetNodes");
    predictedNodes = std::make_shared<SceneNode>("PredictedNodes");
    const auto& root = lab3DView->scene()->rootNode();
    for (const auto& group : {labNodes, targetNodes, predictedNodes}) root->addChildNode(group);
}

void v3CurveBlendingViewController::buildLab3DView(QVBoxLayout* left) {
    lab3DView = new PointSceneView(this);
    lab3DView->setMinimumSize(460, 420);
    lab3DView->setAllowsCameraControl(true);
    left->addWidget(lab3DView, 1);
    auto* boxes = new QHBoxLayout();
    left->addLayout(boxes);
    // Each box starts ticked. The lambda captures by reference, which is fine because it is used
    // only within this function.
    const auto box = [&](const char* title) {
        auto* made = new QCheckBox(QString::fromUtf8(title), this);
        made->setChecked(true);
        boxes->addWidget(made);
        return made;
    };
    graphKComponentLabCheckbox = box("K");
    graphCComponentLabCheckbox = box("C");
    graphMComponentLabCheckbox = box("M");
    graphYComponentLabCheckbox = box("Y");
    graphTargetPointCheckBox = box("Target");
    graphPredictedPointsCheckBox = box("Predicted");
    boxes->addStretch();
}

void v3CurveBlendingViewController::buildPointSliders(QVBoxLayout* left) {
    auto* sliders = new QGridLayout();
    left->addLayout(sliders);
    pointSizeSlider = new DoubleSlider(this);
    pointSizeSlider->setDoubleRange(0.2, 4);
    pointSizeSlider->setDoubleValue(1);
    pointSizeLabelOutlet = new QLabel(QStringLiteral("1.0"), this);
    opacitySlider = new DoubleSlider(this);
    opacitySlider->setDoubleRange(0, 1);
    opacitySlider->setDoubleValue(1);
    opacityOutlet = new QLabel(QStringLiteral("1.0"), this);
    sliders->addWidget(new QLabel(QStringLiteral("Point Size"), this), 0, 0);
    sliders->addWidget(pointSizeSlider, 0, 1);
    sliders->addWidget(pointSizeLabelOutlet, 0, 2);
    sliders->addWidget(new QLabel(QStringLiteral("Ink Opacity"), this), 1, 0);
    sliders->addWidget(opacitySlider, 1, 1);
    sliders->addWidget(opacityOutlet, 1, 2);
}

void v3CurveBlendingViewController::buildFileButtons(QVBoxLayout* right) {
    auto* files = new QGridLayout();
    right->addLayout(files);
    // Takes a pointer to a member function without arguments; the click handler stores a copy of
    // it and calls it on this window.
    const auto action = [&](const char* title, int row, int column, void (v3CurveBlendingViewController::*slot)()) {
        auto* made = new QPushButton(QString::fromUtf8(title), this);
        connect(made, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        files->addWidget(made, row, column);
        return made;
    };
    // openProfile is overloaded; the cast names the version without arguments, which asks for the
    // file.
    action("Open Profile\u2026", 0, 0,
           static_cast<void (v3CurveBlendingViewController::*)()>(&v3CurveBlendingViewController::openProfile));
    action("Open KCMY Encoded Measurements\u2026", 0, 1, &v3CurveBlendingViewController::openKCMYEncodedMeasurements);
    action("Open Target Measurements\u2026", 1, 0, &v3CurveBlendingViewController::openTargetMeasurements);
    action("Target from Image\u2026", 1, 1, &v3CurveBlendingViewController::showTargetImagePanel);
}

QPushButton* v3CurveBlendingViewController::buildTargetRow(QVBoxLayout* right) {
    auto* target = new QHBoxLayout();
    right->addLayout(target);
    targetATextField = new QLineEdit(QStringLiteral("0"), this);
    targetBTextField = new QLineEdit(QStringLiteral("0"), this);
    for (QLineEdit* field : {targetATextField.data(), targetBTextField.data()}) {
        field->setFixedWidth(64);
        field->setAlignment(Qt::AlignRight);
    }
    target->addWidget(new QLabel(QStringLiteral("Target a*"), this));
    target->addWidget(targetATextField);
    target->addWidget(new QLabel(QStringLiteral("b*"), this));
    target->addWidget(targetBTextField);
    target->addStretch();
    auto* calculate = new QPushButton(QStringLiteral("Calculate"), this);
    target->addWidget(calculate);
    isCalculatingSpinner = new QProgressBar(this);
    // A QProgressBar with equal limits of 0 shows a busy indicator instead of a percentage, which
    // suits work that reports only its end.
    isCalculatingSpinner->setRange(0, 0);
    isCalculatingSpinner->setFixedWidth(80);
    isCalculatingSpinner->hide();
    target->addWidget(isCalculatingSpinner);
    return calculate;
}

void v3CurveBlendingViewController::buildSampleStripsAndGraph(QVBoxLayout* right) {
    right->addWidget(new QLabel(QStringLiteral("Target"), this));
    targetColorSampleView = new ColorSampleView(this);
    targetColorSampleView->setMinimumHeight(36);
    right->addWidget(targetColorSampleView);
    right->addWidget(new QLabel(QStringLiteral("Predicted"), this));
    PredictedColorSampleView = new ColorSampleView(this);
    PredictedColorSampleView->setMinimumHeight(36);
    right->addWidget(PredictedColorSampleView);
    quadGraph = new QuadCurveGraph(this);
    quadGraph->setMinimumSize(440, 300);
    right->addWidget(quadGraph, 1);
    auto* saveRow = new QHBoxLayout();
    right->addLayout(saveRow);
    saveRow->addStretch();
    saveQuadButton = new QPushButton(QStringLiteral("Save Quad\u2026"), this);
    saveRow->addWidget(saveQuadButton);
}

v3CurveBlendingViewController::~v3CurveBlendingViewController() {
    // The linearization model may be shared, and the image panel lives in a window of its own, so
    // either can outlive this one. Both hold a plain delegate pointer to it. Prediction reports
    // need no such step, as the relay tests alive_.
    if (linModel) linModel->delegate = nullptr;
    if (imagePanel_) imagePanel_->delegate = nullptr;
}

// Compares the whole visible title, including the ellipsis character, and gives null if none
// matches. A changed title must be changed in showWhatTheProfileButtonsNeed() too, which
// dereferences the result.
QPushButton* v3CurveBlendingViewController::button(const QString& title) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

// ---- Profile ----

void v3CurveBlendingViewController::openProfile() {
    std::optional<OpenedPLMProfile> opened = openPLMProfileWithPanel();
    // Without an opened profile the window keeps the one it has.
    if (!opened) return;
    openProfile(std::make_shared<PLM_Profile>(opened->document));
}

void v3CurveBlendingViewController::openProfile(std::shared_ptr<PLM_Profile> profile) {
    // The model and the four ink boxes need exactly four components; a null profile or another
    // count leaves the window as it was.
    if (!profile || profile->inkComponents.size() != 4) return;
    auto model = KCMY_InkModel::create();
    // The delegate is attached before the window holds the model, so no prediction can start on it
    // without a way to report back.
    model->setDelegate(relay_);
    cmykInkModel = model;
    showWhatTheProfileButtonsNeed();

    // A missing name and an empty one are treated alike, so the chart's suggested file name has a
    // stem in either case.
    const std::string name =
        profile->profileName && !profile->profileName->empty() ? *profile->profileName : "Profile-Name";
    // The chart is an extra: a profile that cannot be encoded skips this block and its components
    // are still loaded below. The encoder is tested before its encodedQuad is read.
    if (std::optional<InkPredictorEncoder> encoder = InkPredictorEncoder::make(encodableProfile(*profile), name);
        encoder && encoder->encodedQuad) {
        auto chart = std::make_shared<QuadDataFile>();
        // Line breaks go between the header lines only, with none after the last.
        for (std::size_t i = 0; i < encoder->headerInfo.size(); ++i)
            chart->printerInfo += (i ? "\n" : "") + encoder->headerInfo[i];
        // The file holds exactly the channel blocks its header line names, so QuadToneRIP
        // reads each ink's curve in its place.
        const std::vector<std::string> markers =
            encodedQuadMarkers(chart->printerInfo, profile->inkList, *encoder->encodedQuad);
        // Without markers there are no channel blocks to write, so no chart is offered.
        if (!markers.empty()) {
            try {
                FittedQuadChannels channels = encodedQuadChannels(chart->printerInfo, markers, *encoder->encodedQuad);
                // Only the ink names are moved out; channels.curves is still needed by the next
                // statement.
                chart->inkList = std::move(channels.inks);
                std::string text = chart->quadText(channels.curves).text;
                saveQuadWithPanel(chart, std::move(text), name + "-encoded");
            } catch (const QuadCurveProblem& problem) {
                presentQuadCurveProblem(problem);
            }
        }
    }

    // The load goes into the model made for this profile, whichever model the window holds
    // by the time it runs; the model publishes the components under its own lock.
    componentLoadQueue([model, profile] { model->componentsLab(*profile); });
}

void v3CurveBlendingViewController::showWhatTheProfileButtonsNeed() {
    // Without a profile these stay enabled and do nothing; their tooltips say what they wait for.
    const bool open = cmykInkModel != nullptr;
    // A null string removes the tooltip, so the hints vanish once a profile is open.
    const auto tip = [open](const char* need) { return open ? QString() : QString::fromUtf8(need); };
    button(QStringLiteral("Open Target Measurements\u2026"))
        ->setToolTip(tip("Open a four-component profile first: the target is matched to its inks"));
    button(QStringLiteral("Calculate"))->setToolTip(tip("Open a four-component profile to predict its blend"));
    saveQuadButton->setToolTip(tip("Open a four-component profile and calculate its blend to save a quad"));
}

// ---- Targets ----

void v3CurveBlendingViewController::targetATextFieldDidChange() {
    // Only this half of the target changes; applyTypedTarget() combines it with the stored b*
    // value, and the b* handler does the reverse.
    targetA = curveWindowFieldValue(targetATextField);
    applyTypedTarget();
}

void v3CurveBlendingViewController::targetBTextFieldDidChange() {
    targetB = curveWindowFieldValue(targetBTextField);
    applyTypedTarget();
}

void v3CurveBlendingViewController::applyTypedTarget() {
    if (!cmykInkModel) return;
    // The load started by openProfile() runs on a queue and may not have delivered the ramps yet,
    // so they are prepared here when still empty.
    if (cmykInkModel->separatedComponentsLabArray().empty()) cmykInkModel->prepareComponentsLab();
    // The typed colour is fitted to the inks' Lab values first and then resampled. The same ramp
    // goes to the model and to the views, so what is shown is what the prediction aims at.
    const auto target = splineResampleLabRamp(makeClampedTargetLab(cmykInkModel->componentsLab(), targetA, targetB));
    cmykInkModel->setTargetLab(target);
    showTarget(target);
}

// The points appear only while the Target box is ticked; the colour strip is refreshed either way.
void v3CurveBlendingViewController::showTarget(const std::vector<simdCIELab>& target) {
    graphTargetPoints(target);
    targetColorSampleView->colorSamples = resampleLabRows(rowsOf(target));
    targetColorSampleView->update();
}

void v3CurveBlendingViewController::replaceLinearizationModel(std::shared_ptr<SingleChannelLinearizationModel> model) {
    // The old model's late report must not reach the window.
    if (linModel) linModel->delegate = nullptr;
    // The new model may be null, which leaves the window without one; users of linModel therefore
    // test it first.
    linModel = std::move(model);
}

void v3CurveBlendingViewController::openTargetMeasurements() {
    if (!cmykInkModel) return;
    if (cmykInkModel->separatedComponentsLabArray().empty()) cmykInkModel->prepareComponentsLab();
    std::shared_ptr<MeasurementFile> file = MeasurementFile::chooseAndLoad();
    if (!file) return;
    // The window is the new model's delegate, so later changes of its correction curve arrive in
    // didUpdateCorrectionCurve().
    replaceLinearizationModel(linearizationFactory.fromFile(std::move(file), this));
    // A file that gives no target rows leaves the current target in place.
    if (!linModel || !linModel->targetSIMDLab || linModel->targetSIMDLab->empty()) return;
    const auto target = makeTargetLab(*linModel->targetSIMDLab, cmykInkModel->componentsLab());
    cmykInkModel->setTargetLab(target);
    // The fields show the a* and b* of the middle row; with 21 rows that is index 10. An empty
    // target has no middle row, so the fields then keep their text. setText() does not emit
    // editingFinished, so the measured target is not replaced by a typed one.
    if (!target.empty()) {
        const simdCIELab& middle = target[target.size() / 2];
        targetATextField->setText(QString::fromStdString(formatFixed(middle.LAB[1], 2)));
        targetBTextField->setText(QString::fromStdString(formatFixed(middle.LAB[2], 2)));
    }
    showTarget(target);
}

// The window takes nothing from the linearized quad itself; it follows the correction curve below.
void v3CurveBlendingViewController::didUpdateLinearizedQuad(const std::vector<std::vector<double>>&) {}

void v3CurveBlendingViewController::didUpdateCorrectionCurve() {
    // Reported on the main thread, by the current model only (a replaced one lost its delegate).
    if (!linModel) return;
    // The target rows have to be renewed first, because linearizationTargetDidChange() reads them
    // from the model.
    linModel->updateTargetLab();
    linearizationTargetDidChange();
}

void v3CurveBlendingViewController::linearizationTargetDidChange() {
    // A report can arrive while no profile is open, since an image may be chosen before one; there
    // are then no inks to fit the target to.
    if (!cmykInkModel || !linModel || !linModel->targetSIMDLab || linModel->targetSIMDLab->empty()) return;
    const auto target = makeTargetLab(*linModel->targetSIMDLab, cmykInkModel->componentsLab());
    if (target.empty()) return;  // no component rows yet to hold the target in
    // Stored only after the empty check, so a report that comes too early does not wipe out the
    // target already held.
    cmykInkModel->setTargetLab(target);
    showTarget(target);
}

void v3CurveBlendingViewController::showTargetImagePanel() {
    // A panel that still exists is brought forward with its picture instead of opening a second
    // one, and this window is made its delegate again.
    if (imagePanel_) {
        imagePanel_->delegate = this;
        WindowOpener::bringForward(qobject_cast<ScreenWindow*>(imagePanel_->window()));
        return;
    }
    auto panel = std::make_unique<ColorMatchingImageViewController>();
    panel->setTitle("Target Image");
    panel->delegate = this;
    // The address is taken before the move, which empties panel. The new ScreenWindow owns the
    // panel from then on; imagePanel_ only refers to it.
    imagePanel_ = panel.get();
    WindowOpener::bringForward(new ScreenWindow(std::move(panel)));
}

// The panel can report a file or a decoded image; both are reduced to rows of dominant colours and
// take the same path from there.
void v3CurveBlendingViewController::colorMatchingImageDidChange(const std::filesystem::path& file) {
    applyImageColours(dominantColourRows(file));
}

void v3CurveBlendingViewController::didSelectTargetImage(const Image& image) {
    applyImageColours(dominantColourRows(image));
}

void v3CurveBlendingViewController::applyImageColours(const LabRows& labs) {
    // An image that did not open or gave no colours changes nothing.
    if (labs.empty()) return;
    // Only the model is replaced here. The target itself changes when that model reports its
    // correction curve, so nothing is drawn yet.
    replaceLinearizationModel(linearizationFactory.fromLabValues(labs, this));
}

// ---- Prediction ----

void v3CurveBlendingViewController::calculatePredictedValues() {
    if (!cmykInkModel) return;
    // The result is posted to the main queue, so predictionDidUpdate() runs after this method has
    // returned. Even a prediction that finishes at once cannot have its display overwritten by the
    // busy state set below.
    cmykInkModel->predict();
    isCalculatingSpinner->show();
    quadGraph->hide();
    saveQuadButton->hide();
    // The box is cleared without its signal, as the next line removes the old points itself; an
    // empty list leaves the group with none.
    setCheckedQuietly(graphPredictedPointsCheckBox, false);
    graphPredictedPoints({});
}

void v3CurveBlendingViewController::predictionDidUpdate() {
    // The relay passes no data, so the curves and colours are read from the model the window holds
    // now.
    if (!cmykInkModel) return;
    isCalculatingSpinner->hide();
    quadGraph->show();
    quadGraph->inkList = printer.inkListfor8Ink;
    quadGraph->quadCurve = cmykInkModel->blendedQuad();
    quadGraph->updateChartData();
    saveQuadButton->show();
    // Ticked before the points are drawn, because graphPredictedPoints() adds them only while the
    // box is on. The signal is held back so that they are not drawn twice.
    setCheckedQuietly(graphPredictedPointsCheckBox, true);
    const auto predicted = cmykInkModel->predictedLab();
    graphPredictedPoints(predicted);
    PredictedColorSampleView->colorSamples = resampleLabRows(rowsOf(predicted));
    PredictedColorSampleView->update();
}

void v3CurveBlendingViewController::openKCMYEncodedMeasurements() {
    std::shared_ptr<MeasurementFile> file = MeasurementFile::chooseAndLoad();
    if (!file) return;
    MeasurementDataFileProcessor processor;
    processor.process(file, MeasurementDataUsage::v3Encoded);
    // A loading error, missing measurements and an empty list all end the action here, before the
    // predictor model is built from the rows.
    if (processor.measurementDataLoadingError || !processor.rawMeasurements || processor.rawMeasurements->empty())
        return;
    // Paired with the chart's layout and, as the window keeps nothing of it, let go.
    const KCMYLabEncodedInkPredictorModel encoded(*processor.rawMeasurements);
    (void)encoded;
}

// ---- 3-D points ----

void v3CurveBlendingViewController::updateBaseComponentLab3DView() {
    if (!cmykInkModel) return;
    // The ramps may still be on their way from the queue that openProfile() used; ticking a box
    // then prepares them at once.
    if (cmykInkModel->separatedComponentsLabArray().empty()) cmykInkModel->prepareComponentsLab();
    graphComponentRamps(cmykInkModel->separatedComponentsLabArray());
}

void v3CurveBlendingViewController::graphComponentRamps(const std::vector<std::vector<simdCIELab>>& ramps) {
    // The group is rebuilt from nothing at each change, so unticking a box removes its ramp simply
    // by not adding it again.
    labNodes->removeAllChildren();
    // Box i switches ramp i, so this order has to match the order of the component ramps: K, C, M,
    // Y.
    const QCheckBox* boxes[] = {graphKComponentLabCheckbox, graphCComponentLabCheckbox, graphMComponentLabCheckbox,
                                graphYComponentLabCheckbox};
    // The second bound covers a model with fewer than four ramps, for instance when none could be
    // prepared.
    for (std::size_t i = 0; i < 4 && i < ramps.size(); ++i)
        if (boxes[i]->isChecked()) addLabNodes(*labNodes, ramps[i]);
}

void v3CurveBlendingViewController::graphTargetPointsDidChange() {
    if (!cmykInkModel) return;
    const auto target = cmykInkModel->targetLab();
    // Ticking and unticking take the same path, since graphTargetPoints() reads the box itself.
    // Without a target there is nothing to redraw.
    if (!target.empty()) graphTargetPoints(target);
}

void v3CurveBlendingViewController::graphPredictedPointsDidChange() {
    if (!cmykInkModel) return;
    const auto predicted = cmykInkModel->predictedLab();
    if (!predicted.empty()) graphPredictedPoints(predicted);
}

void v3CurveBlendingViewController::graphTargetPoints(const std::vector<simdCIELab>& target) {
    // The old points go before the box is tested; otherwise unticking it would leave them in the
    // scene.
    targetNodes->removeAllChildren();
    if (graphTargetPointCheckBox->isChecked()) addLabNodes(*targetNodes, target);
}

void v3CurveBlendingViewController::graphPredictedPoints(const std::vector<simdCIELab>& predicted) {
    // Same order as for the target: remove first, then add only if the box is ticked, which is how
    // an unticked box hides the prediction.
    predictedNodes->removeAllChildren();
    if (graphPredictedPointsCheckBox->isChecked()) addLabNodes(*predictedNodes, predicted);
}

void v3CurveBlendingViewController::setPointScale(double scale) {
    // The same factor goes to all three axes, so the points keep their shape while they grow or
    // shrink.
    for (const auto& group : {labNodes, targetNodes, predictedNodes})
        for (const auto& node : group->childNodes()) node->setScale({scale, scale, scale});
}

void v3CurveBlendingViewController::pointSizeSliderDidChange() {
    const double value = pointSizeSlider->doubleValue();
    pointSizeLabelOutlet->setText(oneDecimal(value));
    // The label shows the slider's value while the nodes get five times as much: the range of 0.2
    // to 4 becomes scales from 1 to 20. A value of 1.26 is shown as 1.3 and scales by 6.3.
    setPointScale(5 * value);
}

void v3CurveBlendingViewController::opacitySliderDidChange() {
    const double value = opacitySlider->doubleValue();
    opacityOutlet->setText(oneDecimal(value));
    // Only the ink ramps fade; target and predicted points keep their opacity, so they can be seen
    // through the ramps.
    for (const auto& node : labNodes->childNodes()) node->setOpacity(value);
}

// ---- Saving ----

std::optional<QuadDataFile::Curves> v3CurveBlendingViewController::prepareQuadData(const QuadDataFile::Curves& curves) {
    // Fits the curves to the channels of a quad and fills quadData to match. If the fit throws,
    // the problem is shown and nothing is returned; quadData is still unchanged then, because its
    // fields are set only after the fit.
    FittedQuadChannels fitted;
    try {
        fitted = fitQuadChannels(blendMarkers(), curves);
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return std::nullopt;
    }
    std::string names;
    // Commas go between the names only, so inks K, C and M would give the header "## QuadToneRIP
    // K,C,M".
    for (std::size_t i = 0; i < fitted.inks.size(); ++i) names += (i ? "," : "") + fitted.inks[i];
    quadData->printerInfo = "## QuadToneRIP " + names;
    // Header, markers and curves all come from the same fit, which keeps each curve under its own
    // ink's name.
    quadData->inkList = quadChannelMarkers(fitted.inks);
    quadData->outputQuadCurveArray = fitted.curves;
    return fitted.curves;
}

void v3CurveBlendingViewController::didPressSaveQuad() {
    if (!cmykInkModel) return;
    const std::optional<QuadDataFile::Curves> curves = prepareQuadData(cmykInkModel->blendedQuad());
    // Stops when the fit failed, which has been reported already, or when it left no channel to
    // write.
    if (!curves || quadData->inkList.empty()) return;
    std::string text;
    try {
        // The text is built before the save panel opens, so curves that cannot be written are
        // reported without asking for a file name.
        text = quadData->quadText(*curves).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(quadData, std::move(text));
}

}  // namespace palomir
