/*
 * Builds a two-column window of toning controls and joins it to one predictor session. The
 * constructor creates the session and scene groups, lays out the panes, then sets the state shown
 * before a profile is open: dependent groups hidden, hint and ready status visible. User actions
 * leave through Qt signals to handlers of the same class, while the curve editors report through
 * delegate pointers that the destructor clears. Further helpers derive what a profile permits from
 * its component count and refuse the Lab Curve tab when it holds just gray ramps. The last two
 * methods carry curves between session and editors: stored Lab curves go out to one, hand-made
 * blend curves come in from the other.
 */
#include "predictor/ui/predictor_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dispatch/main_queue.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/point_scene_view.h"
#include "platform/ui/segmented_control.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/ui/lab_scene_readouts.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {

namespace {

std::shared_ptr<SceneNode> group(const char* name) { return std::make_shared<SceneNode>(name); }

// Whether `view` is `ancestor` or lies under it.
bool contains(const QWidget* ancestor, const QWidget* view) {
    // The walk starts at the view itself, so a widget counts as lying under itself, and a null
    // view skips the loop and gives false.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

// The session and the four scene groups are const members, so they must be made in the initializer
// list. The body then depends on order: buildInterface reads the session's curves while connecting
// the Lab editor, and viewDidLoad hides and configures widgets that buildInterface has created.
// Absent executors become a default SessionExecutors.
PredictorViewController::PredictorViewController(std::optional<SessionExecutors> executors, QWidget* parent)
    : Screen(parent),
      session(HybridPredictorSession::create(executors.value_or(SessionExecutors{}))),
      labNodes(group("LabNodes")),
      targetNodes(group("TargetNodes")),
      predictedNodes(group("PredictedNodes")),
      denseLabNodes(group("DenseLabNodes")) {
    setTitle("Advanced Toning Controls");
    // A single-shot timer with interval 0 fires once, when control is back in the event loop.
    // Starting it again while it is pending restarts it rather than queuing a second shot, so a
    // burst of changes ends in one pass.
    coalescedPassTimer_ = new QTimer(this);
    coalescedPassTimer_->setSingleShot(true);
    coalescedPassTimer_->setInterval(0);
    connect(coalescedPassTimer_, &QTimer::timeout, this, [this] { runCoalescedPass(); });
    buildInterface();
    viewDidLoad();
}

// The session is shared and may outlive the window, and the child widgets are deleted by the
// QWidget base destructor, after this class's own members are gone. Clearing the back pointers
// first keeps any of them from calling into a half-destroyed object.
PredictorViewController::~PredictorViewController() {
    session->setDelegate(nullptr);
    if (linearizationModel) linearizationModel->delegate = nullptr;
    if (labCurvesView_) labCurvesView_->delegate = nullptr;
    if (blendControlView) blendControlView->delegate = nullptr;
    if (colorMatchingPanel) colorMatchingPanel->delegate = nullptr;
}

void PredictorViewController::buildInterface() {
    auto* outer = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    // The left column keeps this width at any window size; the stretch given to the right column
    // below makes it take all the extra width.
    left->setFixedWidth(460);
    auto* leftColumn = form::column(left);
    buildProfileRow(left, leftColumn);

    // The tab widget must exist before the three tab builders run, since they use it as parent and
    // add their pages to it. Their order fixes the indexes as Target 0, Lab Curve 1 and Blend
    // Curves 2, which the fallbacks in labCurveTabIndex and blendTabIndex rely on.
    predictorTabView = new QTabWidget(left);
    buildTargetTab();
    HybridLabCurvesView* curves = buildLabCurveTab();
    buildBlendTab();
    leftColumn->addWidget(predictorTabView, 1);
    buildExtraWindowsAndStatus(left, leftColumn);

    // ---- Right: 3-D view, its switches, the quad graph
    auto* right = new QWidget(this);
    auto* rightColumn = form::column(right);
    buildLabViewAndSwitches(right, rightColumn);
    buildPointSliders(right, rightColumn);
    buildQuadGraph(right, rightColumn);

    outer->addWidget(left);
    outer->addWidget(right, 1);
    // The editor is connected last, once both columns are complete. Until this call labCurvesView_
    // is null, so the tab lookup uses its fallback index.
    setLabCurvesView(curves);
}

void PredictorViewController::buildProfileRow(QWidget* left, QVBoxLayout* leftColumn) {
    profileLibraryPopup = new QComboBox(left);
    profileLibraryPopup->setMinimumWidth(200);
    // QComboBox emits activated for a choice made by the user and not for setCurrentIndex, so
    // filling or reselecting the popup from code does not start a profile load.
    connect(profileLibraryPopup, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { profileLibrarySelectionChanged(index); });
    openProfileButton = new QPushButton(tr("Open Profile…"), left);
    connect(openProfileButton, &QPushButton::clicked, this, [this] { openV3Profile(); });
    leftColumn->addWidget(form::row(left, {new QLabel(tr("Profile:"), left), profileLibraryPopup, openProfileButton}));
}

void PredictorViewController::buildTargetTab() {
    auto* targetTab = new QWidget(predictorTabView);
    auto* targetColumn = new QVBoxLayout(targetTab);
    // The tab's controls sit in three container widgets so that profileDependentGroups can hide or
    // show them as blocks without touching single fields.
    outputCurveControlsStack = new QWidget(targetTab);
    auto* output = form::column(outputCurveControlsStack);
    targetATextField = new QLineEdit(QStringLiteral("0"), outputCurveControlsStack);
    targetBTextField = new QLineEdit(QStringLiteral("0"), outputCurveControlsStack);
    for (QLineEdit* field : {targetATextField, targetBTextField}) field->setFixedWidth(70);
    // editingFinished comes on Return or when the field loses focus, so a half-typed value such as
    // "-" does not reach the handler on each keystroke.
    connect(targetATextField, &QLineEdit::editingFinished, this, [this] { targetATextFieldDidChange(); });
    connect(targetBTextField, &QLineEdit::editingFinished, this, [this] { targetBTextFieldDidChange(); });
    toneCurveModePopup = new QComboBox(outputCurveControlsStack);
    // The handler receives the bare item index, so this order is part of its contract: 0 is
    // Linear, 1 Perceptual, 2 Manual. Reordering or inserting items means changing
    // didSelectToneCurveMode as well.
    toneCurveModePopup->addItems({tr("Linear"), tr("Perceptual"), tr("Manual")});
    connect(toneCurveModePopup, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { didSelectToneCurveMode(index); });
    manualCurveButton = new QPushButton(tr("Manual Curve…"), outputCurveControlsStack);
    connect(manualCurveButton, &QPushButton::clicked, this, [this] { openManualCurveEditor(); });
    output->addWidget(
        form::row(outputCurveControlsStack, {new QLabel(tr("Target a*:"), outputCurveControlsStack), targetATextField,
                                             new QLabel(tr("b*:"), outputCurveControlsStack), targetBTextField}));
    output->addWidget(form::row(outputCurveControlsStack, {new QLabel(tr("Tone curve:"), outputCurveControlsStack),
                                                           toneCurveModePopup, manualCurveButton}));
    openTargetButton = new QPushButton(tr("Open Target…"), outputCurveControlsStack);
    connect(openTargetButton, &QPushButton::clicked, this, [this] { chooseExternalTarget(); });
    // Segment 0 normalizes and segment 1 matches; the handler gets just that number. viewDidLoad
    // disables the control at the start.
    targetRangeModeControl =
        new SegmentedControl({"Normalize to Printable Range", "Match Target Range"}, outputCurveControlsStack);
    connect(targetRangeModeControl, &SegmentedControl::selectionChanged, this,
            [this](int segment) { targetRangeModeChanged(segment); });
    output->addWidget(form::row(outputCurveControlsStack, {openTargetButton}));
    output->addWidget(form::row(outputCurveControlsStack, {targetRangeModeControl}));
    createBlendedQuadButton = new QPushButton(tr("Create Blended Quad"), outputCurveControlsStack);
    connect(createBlendedQuadButton, &QPushButton::clicked, this, [this] { calculatePredictedValues(); });
    output->addWidget(form::row(outputCurveControlsStack, {createBlendedQuadButton}));
    targetColumn->addWidget(outputCurveControlsStack);

    colorRampsStack = new QWidget(targetTab);
    auto* ramps = form::column(colorRampsStack);
    targetColorSampleView = new ColorSampleView(colorRampsStack);
    predictedColorSampleView = new ColorSampleView(colorRampsStack);
    for (ColorSampleView* strip : {targetColorSampleView, predictedColorSampleView}) strip->setFixedHeight(34);
    ramps->addWidget(new QLabel(tr("Target"), colorRampsStack));
    ramps->addWidget(targetColorSampleView);
    ramps->addWidget(new QLabel(tr("Predicted"), colorRampsStack));
    ramps->addWidget(predictedColorSampleView);
    targetColumn->addWidget(colorRampsStack);
    previewTabView = new QWidget(targetTab);
    auto* preview = form::column(previewTabView);
    colorMatchingPanel = new ColorMatchingImageViewController(previewTabView);
    colorMatchingPanel->delegate = this;
    preview->addWidget(new QLabel(tr("Target from image"), previewTabView));
    preview->addWidget(colorMatchingPanel);
    targetColumn->addWidget(previewTabView);
    // This hint stands in for the three groups above, which viewDidLoad hides while it shows the
    // label.
    noProfileLabel = new QLabel(tr("Open a profile to begin: once its predictor is built, the target\u2019s a* and b*, "
                                   "its tone curve, the target and predicted strips and the target from an image are "
                                   "set here."),
                                targetTab);
    noProfileLabel->setObjectName("noProfileLabel");
    noProfileLabel->setWordWrap(true);
    noProfileLabel->setAlignment(Qt::AlignCenter);
    noProfileLabel->setForegroundRole(QPalette::PlaceholderText);
    // Equal stretches above and below centre the hint in the space left over. With the label
    // hidden they still absorb the spare height, which keeps the control groups at the top of the
    // tab.
    targetColumn->addStretch(1);
    targetColumn->addWidget(noProfileLabel);
    targetColumn->addStretch(1);
    predictorTabView->addTab(targetTab, tr("Target"));
}

// Returns the new editor instead of storing it, because setLabCurvesView must do the storing: it
// also sets the delegate and loads the session's curves.
HybridLabCurvesView* PredictorViewController::buildLabCurveTab() {
    auto* labTab = new QWidget(predictorTabView);
    auto* labColumn = new QVBoxLayout(labTab);
    labCurvesChannelSelector = new SegmentedControl({"L*", "a*", "b*"}, labTab);
    // The first segment is chosen before the signal is connected, so this initial selection cannot
    // run the channel handler during construction.
    labCurvesChannelSelector->setSelectedSegment(0);
    connect(labCurvesChannelSelector, &SegmentedControl::selectionChanged, this,
            [this](int segment) { didSelectLabCurvesChannel(segment); });
    resetLabCurvesButton = new QPushButton(tr("Reset"), labTab);
    connect(resetLabCurvesButton, &QPushButton::clicked, this, [this] { resetLabCurves(); });
    labColumn->addWidget(form::row(labTab, {labCurvesChannelSelector, resetLabCurvesButton}));
    auto* curves = new HybridLabCurvesView(labTab);
    curves->setMinimumHeight(300);
    labColumn->addWidget(curves, 1);
    predictorTabView->addTab(labTab, tr("Lab Curve"));
    return curves;
}

void PredictorViewController::buildBlendTab() {
    auto* blendTab = new QWidget(predictorTabView);
    auto* blendColumn = new QVBoxLayout(blendTab);
    // Starts with a single K segment, as the components of a profile are not known when the tab is
    // built.
    blendComponentSelector = new SegmentedControl({"K"}, blendTab);
    connect(blendComponentSelector, &SegmentedControl::selectionChanged, this,
            [this](int segment) { blendComponentChanged(segment); });
    // The box is created ticked and connected afterwards, so its initial state does not reach
    // blendBalancedChanged.
    blendBalancedCheckbox = form::checkBox(blendTab, "Balanced", true);
    connect(blendBalancedCheckbox, &QCheckBox::toggled, this, [this](bool on) { blendBalancedChanged(on); });
    blendPresetPopup = new QComboBox(blendTab);
    connect(blendPresetPopup, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { blendPresetChanged(index); });
    resetBlendButton = new QPushButton(tr("Reset"), blendTab);
    connect(resetBlendButton, &QPushButton::clicked, this, [this] { resetBlendCurves(); });
    blendColumn->addWidget(form::row(blendTab, {blendComponentSelector, blendBalancedCheckbox}));
    blendColumn->addWidget(
        form::row(blendTab, {new QLabel(tr("Preset:"), blendTab), blendPresetPopup, resetBlendButton}));
    blendControlView = new BlendCurveControlView(blendTab);
    blendControlView->setMinimumHeight(300);
    blendColumn->addWidget(blendControlView, 1);
    predictorTabView->addTab(blendTab, tr("Blend Curves"));
}

void PredictorViewController::buildExtraWindowsAndStatus(QWidget* left, QVBoxLayout* leftColumn) {
    showExtraWindowsStack = new QWidget(left);
    previewImageButton = new QPushButton(tr("Preview Image…"), showExtraWindowsStack);
    connect(previewImageButton, &QPushButton::clicked, this, [this] { showImagePreview(); });
    showQuadGraphButton = new QPushButton(tr("Show Quad Graph"), showExtraWindowsStack);
    connect(showQuadGraphButton, &QPushButton::clicked, this, [this] { showQuadGraphPanel(); });
    openPrintLayoutButton = new QPushButton(tr("Open Print Layout"), showExtraWindowsStack);
    connect(openPrintLayoutButton, &QPushButton::clicked, this, [this] { openPrintLayout(); });
    auto* extras = new QHBoxLayout(showExtraWindowsStack);
    extras->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {previewImageButton, showQuadGraphButton, openPrintLayoutButton}) extras->addWidget(b);
    extras->addStretch(1);
    leftColumn->addWidget(showExtraWindowsStack);

    isCalculatingSpinner = new QProgressBar(left);
    // A minimum and maximum both of 0 put a QProgressBar in its busy mode, which shows activity
    // without a percentage. The build bar below gets a real range in viewDidLoad.
    isCalculatingSpinner->setRange(0, 0);
    isCalculatingSpinner->setFixedWidth(60);
    isCalculatingSpinner->setTextVisible(false);
    buildProgressBar = new QProgressBar(left);
    profileProgressLabel = new QLabel(tr("Building predictor…"), left);
    leftColumn->addWidget(form::row(left, {profileProgressLabel, buildProgressBar, isCalculatingSpinner}));
    statusLabel = new QLabel(left);
    statusLabel->setWordWrap(true);
    // Lets the user select and copy a message, which a QLabel does not allow by default.
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setFrameShape(QFrame::StyledPanel);
    statusLabel->setMinimumHeight(56);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    leftColumn->addWidget(statusLabel);
}

void PredictorViewController::buildLabViewAndSwitches(QWidget* right, QVBoxLayout* rightColumn) {
    lab3DView = new PointSceneView(right);
    lab3DView->setMinimumSize(460, 380);
    // Stretch 3 here against 2 for the quad graph divides the spare height 3 to 2 when both are
    // visible. While the graph is hidden the layout skips it and this view takes the space.
    rightColumn->addWidget(lab3DView, 3);
    componentVisibilityStack = new QWidget(right);
    auto* boxes = new QHBoxLayout(componentVisibilityStack);
    boxes->setContentsMargins(0, 0, 0, 0);
    graphKCheckbox = form::checkBox(componentVisibilityStack, "K", true);
    graphKCCheckbox = form::checkBox(componentVisibilityStack, "KC", false);
    graphKMCheckbox = form::checkBox(componentVisibilityStack, "KM", false);
    graphKYCheckbox = form::checkBox(componentVisibilityStack, "KY", false);
    // The four component boxes share one slot that drops the toggled value, so
    // graphComponentCurves has to work from the boxes' states and not from which one changed.
    // Their initial ticks are set before connecting and so trigger no drawing here.
    for (QCheckBox* b : {graphKCheckbox, graphKCCheckbox, graphKMCheckbox, graphKYCheckbox}) {
        connect(b, &QCheckBox::toggled, this, [this] { graphComponentCurves(); });
        boxes->addWidget(b);
    }
    graphTargetPointCheckBox = form::checkBox(componentVisibilityStack, "Target", true);
    connect(graphTargetPointCheckBox, &QCheckBox::toggled, this, [this] { rebuildTargetNodes(); });
    graphPredictedPointsCheckBox = form::checkBox(componentVisibilityStack, "Predicted", false);
    connect(graphPredictedPointsCheckBox, &QCheckBox::toggled, this, [this] { rebuildPredictedNodes(); });
    graphDenseLabNodesCheckBox = form::checkBox(componentVisibilityStack, "Dense", false);
    // Unlike the target and predicted boxes, whose slots are called without an argument, this one
    // passes its new state on.
    connect(graphDenseLabNodesCheckBox, &QCheckBox::toggled, this, [this](bool on) { graphDenseLabNodes(on); });
    for (QCheckBox* b : {graphTargetPointCheckBox, graphPredictedPointsCheckBox, graphDenseLabNodesCheckBox})
        boxes->addWidget(b);
    boxes->addStretch(1);
    rightColumn->addWidget(componentVisibilityStack);
}

void PredictorViewController::buildPointSliders(QWidget* right, QVBoxLayout* rightColumn) {
    auxiliaryProfileControls = new QWidget(right);
    auto* sliders = new QHBoxLayout(auxiliaryProfileControls);
    sliders->setContentsMargins(0, 0, 0, 0);
    pointSizeSlider = new DoubleSlider(auxiliaryProfileControls);
    pointSizeSlider->setDoubleRange(0.25, 4);
    pointSizeSlider->setDoubleValue(1);
    opacitySlider = new DoubleSlider(auxiliaryProfileControls);
    opacitySlider->setDoubleRange(0, 1);
    opacitySlider->setDoubleValue(1);
    // The sliders get their starting value of 1 before their signals are connected, so no handler
    // fills in the readouts. This label and the opacity one are therefore seeded by hand; change a
    // starting value and its label text together.
    pointSizeLabelOutlet = new QLabel(QStringLiteral("1.00"), auxiliaryProfileControls);
    connect(pointSizeSlider, &DoubleSlider::valueChangedByUser, this,
            [this](double v) { pointSizeSliderDidChange(v); });
    connect(opacitySlider, &DoubleSlider::valueChangedByUser, this, [this](double v) { opacitySliderDidChange(v); });
    sliders->addWidget(new QLabel(tr("Point size"), auxiliaryProfileControls));
    sliders->addWidget(pointSizeSlider);
    sliders->addWidget(pointSizeLabelOutlet);
    sliders->addWidget(new QLabel(tr("Opacity"), auxiliaryProfileControls));
    sliders->addWidget(opacitySlider);
    opacityLabel = new QLabel(QString::fromStdString(opacityReadout(1)), auxiliaryProfileControls);
    sliders->addWidget(opacityLabel);
    rightColumn->addWidget(auxiliaryProfileControls);
}

// The graph and the Save Quad button are hidden again by viewDidLoad. The cmyk button stays
// visible, with its state set by updateSaveCMYKProfileButton.
void PredictorViewController::buildQuadGraph(QWidget* right, QVBoxLayout* rightColumn) {
    quadGraph = new QuadCurveGraph(right);
    quadGraph->setMinimumHeight(200);
    rightColumn->addWidget(quadGraph, 2);
    saveQuadButton = new QPushButton(tr("Save Quad…"), right);
    connect(saveQuadButton, &QPushButton::clicked, this, [this] { didPressSaveQuad(); });
    saveCMYKProfileButton = new QPushButton(tr("Save VarnelRIP cmyk Profile…"), right);
    connect(saveCMYKProfileButton, &QPushButton::clicked, this, [this] { didPressSaveVarnelCMYKProfile(); });
    rightColumn->addWidget(form::row(right, {saveQuadButton, saveCMYKProfileButton}));
}

// Must run after buildInterface. The null checks let it work on a window where some outlets are
// missing.
void PredictorViewController::viewDidLoad() {
    adoptTabView();
    if (predictorTabView) {
        // currentTab_ holds the last accepted tab. The signal is connected after the pages were
        // added, so adding them does not pass through the check.
        currentTab_ = predictorTabView->currentIndex();
        connect(predictorTabView, &QTabWidget::currentChanged, this, [this](int index) {
            // currentChanged arrives after the switch has happened, so a refusal has to switch
            // back, and that emits the signal again. The flag makes the nested call return at
            // once. Example: from tab 0 the user picks 1 and is refused; setCurrentIndex(0)
            // re-enters here, returns, and currentTab_ is still 0.
            if (revertingTab_) return;
            if (!shouldSelectTab(index)) {
                revertingTab_ = true;
                predictorTabView->setCurrentIndex(currentTab_);
                revertingTab_ = false;
                return;
            }
            currentTab_ = index;
        });
    }
    // The list type is spelled out because the outlets have different pointer types, from which no
    // common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{isCalculatingSpinner, buildProgressBar, profileProgressLabel,
                                                      saveQuadButton, quadGraph})
        if (w) w->hide();
    if (buildProgressBar) {
        buildProgressBar->setRange(0, 1000);
        buildProgressBar->setValue(0);
    }
    if (targetRangeModeControl) targetRangeModeControl->setEnabled(false);
    for (QWidget* w : profileDependentGroups()) w->hide();
    if (noProfileLabel) noProfileLabel->show();
    updateSaveCMYKProfileButton();
    setStatus(readyStatus);
    // The handler captures a bare this, so it must not run once the window is gone; the token is
    // held as a member for the window's lifetime.
    manualCurveToken_ =
        NotificationCenter::shared().observe("com.Quillmoor.updatedV2ManualCurveControl",
                                             [this](const std::any& payload) { hybridUpdateManualCurve(payload); });
    setUpPredictorScene();
}

// The label is the sole store of the status. Without one, setStatus drops its text and this
// returns an empty string.
std::string PredictorViewController::status() const {
    return statusLabel ? statusLabel->text().toStdString() : std::string();
}

void PredictorViewController::setStatus(const std::string& text) {
    if (statusLabel) statusLabel->setText(QString::fromStdString(text));
}

// Leaves out missing outlets, so callers can use each returned pointer without a null check.
std::vector<QWidget*> PredictorViewController::profileDependentGroups() const {
    std::vector<QWidget*> out;
    for (QWidget* w : {outputCurveControlsStack, componentVisibilityStack, showExtraWindowsStack, colorRampsStack,
                       previewTabView, auxiliaryProfileControls})
        if (w) out.push_back(w);
    return out;
}

std::vector<std::shared_ptr<SceneNode>> PredictorViewController::groups() const {
    return {labNodes, denseLabNodes, targetNodes, predictedNodes};
}

// ---- Profile classes ------------------------------------------------------------------------

std::size_t PredictorViewController::componentCount() const {
    // With no profile loaded the count is 4, so a caller cannot take a count of 4 as proof that a
    // profile is open.
    return session->loadedProfile() ? session->loadedProfile()->inkComponents.size() : 4;
}

// True for a loaded profile of two or three components whose reference has no mixed samples. One
// component, or four and more, gives false whatever the samples are.
bool PredictorViewController::isGrayRampOnly() const {
    if (!session->loadedProfile()) return false;
    const std::size_t n = componentCount();
    return (n == 2 || n == 3) && !session->referenceHasMixedSamples();
}

// Needs four or more components and a source that is not V1. Because componentCount answers 4
// without a profile, this is also true before anything is loaded, as long as sourceIsV1 is false.
bool PredictorViewController::isTargetCapable() const { return !sourceIsV1 && componentCount() > 3; }

// ---- Tabs ---------------------------------------------------------------------------------------

void PredictorViewController::adoptTabView() {
    if (predictorTabView) return;
    const auto found = findChildren<QTabWidget*>();
    // The search covers all descendants and adopts a tab widget just when it is the sole one; with
    // none or several the outlet stays null.
    if (found.size() == 1) predictorTabView = found.front();
}

// Finds the page by ancestry, so the view may be nested at any depth inside it. A null view or a
// missing tab widget gives no index.
std::optional<int> PredictorViewController::tabIndex(const QWidget* view) const {
    if (!view || !predictorTabView) return std::nullopt;
    for (int i = 0; i < predictorTabView->count(); ++i)
        if (contains(predictorTabView->widget(i), view)) return i;
    return std::nullopt;
}

std::optional<int> PredictorViewController::labCurveTabIndex() const {
    if (!predictorTabView) return std::nullopt;
    if (auto i = tabIndex(labCurvesView_)) return i;
    // Falls back to the built position when the editor is not connected or not inside a tab. The
    // value is not checked against the number of tabs; shouldSelectTab merely compares it with a
    // requested index.
    return 1;
}

std::optional<int> PredictorViewController::blendTabIndex() const {
    if (!predictorTabView) return std::nullopt;
    if (auto i = tabIndex(blendControlView)) return i;
    // The fallback needs at least three tabs, since the result is passed on to tabText and
    // setCurrentIndex and has to name an existing page.
    if (predictorTabView->count() >= 3) return 2;
    return std::nullopt;
}

// The result is never empty: a missing tab or a label that is blank after trimming gives the
// default name, so it can go straight into a message.
std::string PredictorViewController::blendTabLabel() const {
    const auto index = blendTabIndex();
    if (!index) return "Blend Curves";
    const std::string label = predictorTabView->tabText(*index).trimmed().toStdString();
    return label.empty() ? "Blend Curves" : label;
}

bool PredictorViewController::isBlendTabSelected() const {
    const auto index = blendTabIndex();
    return index && predictorTabView->currentIndex() == *index;
}

void PredictorViewController::selectBlendTab() {
    const auto index = blendTabIndex();
    if (index && predictorTabView->currentIndex() != *index) predictorTabView->setCurrentIndex(*index);
}

bool PredictorViewController::shouldSelectTab(int index) {
    // With no tab widget labCurveTabIndex is empty, and an empty optional differs from any int, so
    // the change is allowed. Example: for a gray-ramp profile in the built window, index 1 is
    // refused and index 2 accepted.
    if (!isGrayRampOnly() || index < 0 || index != labCurveTabIndex()) return true;
    // The alert is posted rather than shown here, so the tab handler can finish switching back
    // before it appears. The QPointer turns null if the window is destroyed in between. Each
    // refused call posts one alert, so this is not a question to ask without cause.
    MainQueue::post([self = QPointer<PredictorViewController>(this)] {
        if (self) self->showGrayRampOnlyAlert("Lab Curve is not available for this profile");
    });
    return false;
}

// ---- Lab curves editor -------------------------------------------------------------------------

void PredictorViewController::setLabCurvesView(HybridLabCurvesView* view) {
    // The former editor may live on, so it must stop reporting here. Passing the same view again
    // leaves its delegate alone and simply reloads it.
    if (labCurvesView_ && labCurvesView_ != view) labCurvesView_->delegate = nullptr;
    labCurvesView_ = view;
    if (!view) return;
    view->delegate = this;
    view->setControlPoints(session->labCurveLControlPoints(), session->labCurveAControlPoints(),
                           session->labCurveBControlPoints());
    // Assigning this member does not repaint by itself, hence the update() that follows.
    view->backgroundLab = session->labCurveBackground();
    view->update();
    double high = 100, low = 0;
    // Used as the test for a ready predictor, which the block dereferences. Without one the range
    // stays 0 to 100 for the comparison below, and the view is given no printable range.
    if (auto ends = printableEndPoints()) {
        const auto& predictor = session->predictor();
        const double l0 = predictor->predict(0, BlendWeights{1, 0, 0, 0}).predictedLab.L;
        const double l100 = predictor->predict(100, BlendWeights{1, 0, 0, 0}).predictedLab.L;
        // Sorting the two predictions makes the range independent of which end is lighter: L* 96
        // at input 0 and 18 at 100 gives low 18 and high 96.
        low = std::min(l0, l100);
        high = std::max(l0, l100);
        view->setPrintableLRange(std::pair{low, high});
    }
    const auto& points = session->labCurveLControlPoints();
    auto near = [](double v, double w) { return std::abs(v - w) <= 0.01; };
    // Recognizes an L* curve nobody has edited: exactly two points, at x 0 and 100, falling either
    // from 100 to 0 or from the printable high to the printable low. With a range of 18 to 96,
    // ends of 96.004 and 18 still match within 0.01. A third point or a moved end counts as the
    // user's shape, and no override is set over it.
    if (points.size() == 2 && near(points[0].x, 0) && near(points[1].x, 100) &&
        ((near(points[0].y, 100) && near(points[1].y, 0)) || (near(points[0].y, high) && near(points[1].y, low)))) {
        // The curve the session marks as active for the editor wins. Otherwise a target with a
        // tone curve other than linear supplies its L* values. Both must have 256 entries; if
        // neither qualifies, the control points stand as they are.
        if (session->activeLabEditorLCurve() && session->activeLabEditorLCurve()->size() == 256) {
            view->lCurveOverride = *session->activeLabEditorLCurve();
        } else if (session->toneCurveMode() != HybridToneCurveMode::linear && session->targetLab().size() == 256) {
            std::vector<double> l;
            for (const auto& e : session->targetLab()) l.push_back(e.LAB[0]);
            view->lCurveOverride = l;
        } else {
            return;
        }
        // The override is assigned after the control points were handed over, so the curves have
        // to be rebuilt before the repaint can show it.
        view->rebuildCurves();
        view->update();
    }
}

// Receives the hand-made blend curves from the control. They are accepted as a whole or not at
// all: two to four curves of exactly 256 values each, and a predictor must exist. Anything else
// returns before the session is touched and without a status message.
void PredictorViewController::blendCurveControl(BlendCurveControlView&,
                                                const std::vector<std::vector<double>>& outputs) {
    if (outputs.size() < 2 || outputs.size() > 4 || !session->predictor()) return;
    for (const auto& o : outputs)
        if (o.size() != 256) return;
    // The mode and the curves have to be in the session before processPendingBlend is called,
    // since that call takes no arguments and works from what the session holds.
    session->setControlMode(PredictorControlMode::manualBlend);
    session->setPendingBlendCurves(outputs);
    session->processPendingBlend();
}

}  // namespace palomir
