/*
 * Shows measured and target Lab colours as points in a 3-D scene, with controls for size, opacity
 * and visibility. The window is built on the first showWindow; curve names and colour lists
 * supplied earlier are kept and applied once it has loaded. Measured and target points hang under
 * two separate parent nodes. The checkboxes clear and refill a parent, while the sliders only
 * change the points already there.
 */
#include "views/panels/lab3d_panel_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/ui/qt_text.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "views/panels/lab_sphere_node.h"

namespace palomir {

namespace {

// Makes freshly built targets larger than the measured points and partly transparent, so a
// measured point inside a target can still be seen.
constexpr double targetOpacity = 0.6;
constexpr double targetScale = 1.5;

class Lab3DScreen : public Screen {
public:
    // Every control is a child of the screen, so Qt deletes them with it and the controller only
    // borrows the pointers.
    Lab3DScreen()
        : view(new PointSceneView(this)),
          pointSize(new QSlider(Qt::Horizontal, this)),
          opacity(new QSlider(Qt::Horizontal, this)),
          target(new QCheckBox(QStringLiteral("Targets"), this)),
          pointSizeValue(new QLabel(this)),
          opacityValue(new QLabel(this)) {
        setTitle("3-D Lab View");
        view->setObjectName("lab3DView");
        view->setMinimumSize(240, 200);
        pointSize->setObjectName("pointSizeSlider");
        // A QSlider holds integers, so the values are hundredths: 25 to 400 stands for a scale of
        // 0.25 to 4, starting at 1.
        pointSize->setRange(25, 400);
        pointSize->setValue(100);
        opacity->setObjectName("opacitySlider");
        opacity->setRange(0, 100);
        opacity->setValue(100);
        target->setObjectName("showTargetCheckbox");
        target->setChecked(true);

        auto* sliders = new QGridLayout;
        sliders->addWidget(new QLabel(QStringLiteral("Point Size"), this), 0, 0);
        sliders->addWidget(pointSize, 0, 1);
        sliders->addWidget(pointSizeValue, 0, 2);
        sliders->addWidget(new QLabel(QStringLiteral("Opacity"), this), 1, 0);
        sliders->addWidget(opacity, 1, 1);
        sliders->addWidget(opacityValue, 1, 2);
        // Each slider's value beside it: the scale of the spheres and their opacity.
        pointSizeValue->setObjectName("pointSizeValueLabel");
        opacityValue->setObjectName("opacityValueLabel");
        const auto showValues = [this] {
            pointSizeValue->setText(QString::number(pointSize->value() / 100.0, 'f', 2));
            opacityValue->setText(QString::number(opacity->value() / 100.0, 'f', 1));
        };
        // The sliders got their starting values before these connections existed, so the labels
        // are filled once by hand.
        showValues();
        connect(pointSize, &QSlider::valueChanged, this, showValues);
        connect(opacity, &QSlider::valueChanged, this, showValues);
        auto* boxes = new QHBoxLayout;
        for (int k = 0; k < 4; ++k) {
            // The index starts at 0 but the caption and object name count from 1, so curves[0] is
            // "showCurve1Checkbox".
            curves[k] = new QCheckBox(QStringLiteral("Curve %1").arg(k + 1), this);
            curves[k]->setObjectName(QStringLiteral("showCurve%1Checkbox").arg(k + 1));
            curves[k]->setChecked(true);
            boxes->addWidget(curves[k]);
        }
        boxes->addWidget(target);
        boxes->addStretch(1);
        auto* layout = new QVBoxLayout(this);
        // No side or top margin here lets the 3-D view reach the window's edges; the controls
        // below get margins of their own.
        layout->setContentsMargins(0, 0, 0, 10);
        layout->addWidget(view, 1);
        auto* controls = new QVBoxLayout;
        controls->setContentsMargins(14, 4, 14, 0);
        controls->addLayout(sliders);
        controls->addLayout(boxes);
        layout->addLayout(controls);
    }
    PointSceneView* const view;
    QSlider* const pointSize;
    QSlider* const opacity;
    QCheckBox* const target;
    QLabel* const pointSizeValue;
    QLabel* const opacityValue;
    std::array<QCheckBox*, 4> curves{};
};

// A missing box counts as switched on, so points are left out only when a box exists and is
// unchecked.
bool switchedOff(const QCheckBox* box) { return box && !box->isChecked(); }

}  // namespace

Lab3DPanelController::Lab3DPanelController(QObject* parent) : QObject(parent) {}

Lab3DPanelController::~Lab3DPanelController() { delete window_.data(); }

std::array<QCheckBox*, 4> Lab3DPanelController::curveCheckboxes() const {
    return {showCurve1Checkbox.data(), showCurve2Checkbox.data(), showCurve3Checkbox.data(), showCurve4Checkbox.data()};
}

// The first checkbox tells whether the window has been loaded. Before that the names are stored,
// and a later call replaces them. The count is kept either way and is not limited to the four
// boxes.
void Lab3DPanelController::setComponentNames(const std::vector<std::string>& names) {
    componentCount = int(names.size());
    if (showCurve1Checkbox)
        applyComponentNames(names);
    else
        pendingComponentNames = names;
}

// With three names, boxes 1 to 3 are labelled, shown and checked, and box 4 is hidden and
// unchecked. Unchecking matters as well as hiding, because rebuildMeasuredNodes looks only at the
// check state. Names after the fourth have no box and are ignored.
void Lab3DPanelController::applyComponentNames(const std::vector<std::string>& names) {
    const auto boxes = curveCheckboxes();
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        QCheckBox* box = boxes[k];
        if (!box) continue;
        const bool named = k < names.size();
        if (named) box->setText(toQString(names[k]));
        box->setVisible(named);
        box->setChecked(named);
    }
}

void Lab3DPanelController::showWindow() {
    // An existing window is reused, so its slider and checkbox settings survive from one call to
    // the next.
    if (!window_) loadWindow();
    WindowOpener::bringForward(window_);
}

void Lab3DPanelController::close() {
    if (window_) window_->close();
}

void Lab3DPanelController::loadWindow() {
    auto screen = std::make_unique<Lab3DScreen>();
    // The control pointers are taken and connected before the screen moves into the window, since
    // `screen` is empty after the move. The widgets themselves stay where they are, so the
    // pointers remain valid.
    lab3DView = screen->view;
    pointSizeSlider = screen->pointSize;
    opacitySlider = screen->opacity;
    showCurve1Checkbox = screen->curves[0];
    showCurve2Checkbox = screen->curves[1];
    showCurve3Checkbox = screen->curves[2];
    showCurve4Checkbox = screen->curves[3];
    showTargetCheckbox = screen->target;
    // The screen has already connected the same signal to its value labels; this second connection
    // changes the points.
    connect(screen->pointSize, &QSlider::valueChanged, this, [this] { pointSizeDidChange(); });
    connect(screen->opacity, &QSlider::valueChanged, this, [this] { opacityDidChange(); });
    // The clicked signal comes from the user's clicks and not from setChecked, so
    // applyComponentNames can set all four boxes without starting a rebuild for each.
    for (QCheckBox* box : screen->curves)
        connect(box, &QCheckBox::clicked, this, [this] { componentToggleDidChange(); });
    connect(screen->target, &QCheckBox::clicked, this, [this] { targetToggleDidChange(); });
    window_ = new ScreenWindow(std::move(screen));
    // The menu bar's height is added so that it does not take space from the 600 meant for the
    // content.
    window_->resize(620, 600 + window_->menuBar()->sizeHint().height());
    windowDidLoad();
}

void Lab3DPanelController::windowDidLoad() {
    std::shared_ptr<PointScene> scene;
    if (lab3DView) {
        // A provider, if set, supplies the scene; otherwise the view gets a new one of its own.
        scene = sceneProvider ? sceneProvider() : std::make_shared<PointScene>();
        lab3DView->setScene(scene);
        lab3DView->setAllowsCameraControl(true);
    }
    measuredNodes->setName("MeasuredNodes");
    targetNodes->setName("TargetNodes");
    // Without a view, or with a provider that returns null, there is no scene. The two parent
    // nodes then stay unattached but can still be filled.
    if (scene) {
        scene->rootNode()->addChildNode(measuredNodes);
        scene->rootNode()->addChildNode(targetNodes);
    }
    sceneIsReady = true;
    // The names come before the rebuilds because they set the checkboxes the measured rebuild
    // reads. With three names, the fourth curve is already off and its points are never created.
    if (pendingComponentNames) {
        applyComponentNames(*pendingComponentNames);
        pendingComponentNames.reset();
    }
    if (!measuredLabArrays.empty()) rebuildMeasuredNodes();
    if (!targetLabArrays.empty()) rebuildTargetNodes();
}

// Clearing first keeps repeated calls from adding the same points twice. A fifth or later curve
// has no checkbox and is drawn regardless.
void Lab3DPanelController::rebuildMeasuredNodes() {
    measuredNodes->removeAllChildren();
    const auto boxes = curveCheckboxes();
    for (std::size_t curve = 0; curve < measuredLabArrays.size(); ++curve) {
        if (curve < boxes.size() && switchedOff(boxes[curve])) continue;
        for (const CIELab& lab : measuredLabArrays[curve]) measuredNodes->addChildNode(makeLabNode(lab));
    }
}

void Lab3DPanelController::rebuildTargetNodes() {
    targetNodes->removeAllChildren();
    // This comes after the clearing, so unchecking the box removes the targets already on screen.
    if (switchedOff(showTargetCheckbox)) return;
    for (const auto& list : targetLabArrays)
        for (const CIELab& lab : list) {
            // An exact (0, 0, 0) is no target: callers fill their lists with it.
            if (lab.L == 0 && lab.a == 0 && lab.b == 0) continue;
            auto node = makeLabNode(lab);
            node->setOpacity(targetOpacity);
            node->setScale({targetScale, targetScale, targetScale});
            targetNodes->addChildNode(std::move(node));
        }
}

void Lab3DPanelController::pointSizeDidChange() {
    if (!pointSizeSlider) return;
    const double v = pointSizeSlider->value() / 100.0;
    // Changes the points in place, so dragging the slider does not recreate every node.
    for (const auto& node : measuredNodes->childNodes()) node->setScale({v, v, v});
    const double t = 1.125 * v;
    for (const auto& node : targetNodes->childNodes()) node->setScale({t, t, t});
}

// Targets keep their lower opacity in proportion: at slider 50, measured points get 0.5 and
// targets 0.6 × 0.5 = 0.3. Even at 100, targets stay at 0.6.
void Lab3DPanelController::opacityDidChange() {
    if (!opacitySlider) return;
    const double v = opacitySlider->value() / 100.0;
    for (const auto& node : measuredNodes->childNodes()) node->setOpacity(v);
    for (const auto& node : targetNodes->childNodes()) node->setOpacity(targetOpacity * v);
}

// The rebuild reads all the boxes again, so the handler need not know which one was clicked.
void Lab3DPanelController::componentToggleDidChange() { rebuildMeasuredNodes(); }

void Lab3DPanelController::targetToggleDidChange() { rebuildTargetNodes(); }

}  // namespace palomir
