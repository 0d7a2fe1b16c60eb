// The predictor window's 3-D Lab view and its curve graphs: component ramps, the thinned
// dense nodes, the target and predicted points, and the K-only background of the L*/a*/b*
// editor.

#include <QCheckBox>
#include <QLabel>

#include "platform/ui/point_scene.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/ui/lab_scene_readouts.h"
#include "predictor/ui/predictor_view_controller.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/lab_sphere_node.h"

namespace palomir {

namespace {

// Fills the predictor window's 3-D Lab view and curve graphs from the session's data. Points sit
// in separate node groups, and each group is emptied before it is refilled, so plotting again
// replaces points instead of doubling them. Component ramps and dense nodes need a predictor,
// while target and predicted points come from the session's own lists. The sliders act on the
// nodes present at that moment.
bool isOn(const QCheckBox* box) { return box && box->isChecked(); }
constexpr std::size_t denseNodeStride = 4;

}  // namespace

// The order K, KC, KM, KY is also the order of the blend weights: graphComponentCurves uses a
// box's position as the weight index. A missing box counts as off.
std::vector<bool> PredictorViewController::componentBoxes() const {
    return {isOn(graphKCheckbox), isOn(graphKCCheckbox), isOn(graphKMCheckbox), isOn(graphKYCheckbox)};
}

void PredictorViewController::graphComponentCurves() {
    labNodes->removeAllChildren();
    const auto& predictor = session->predictor();
    if (!predictor) return;
    const auto boxes = componentBoxes();
    const std::size_t n = componentCount();
    // There are four boxes but perhaps fewer components, so the smaller count ends the loop: with
    // two components, only K and KC can be drawn.
    for (std::size_t i = 0; i < boxes.size() && i < n; ++i) {
        if (!boxes[i]) continue;
        std::vector<double> weights(4, 0.0);
        weights[i] = 1;
        // Takes 51 samples in steps of 2, both ends included: j = 25 gives input 50. Without a
        // color cube they all land on Lab (50, 0, 0).
        for (int j = 0; j <= 50; ++j) {
            const double input = j / 50.0 * 100;
            CIELab lab(50, 0, 0);
            if (predictor->colorCube()) lab = predictor->colorCube()->predictLab(input, BlendWeights(weights), 4).lab;
            labNodes->addChildNode(makeLabNode(lab));
        }
    }
}

void PredictorViewController::autoPlotDenseLabNodes() {
    denseLabNodes->removeAllChildren();
    const auto& predictor = session->predictor();
    if (!predictor) return;
    const auto& nodes = predictor->allLabNodes();
    // Starts with the first node, so 10 nodes give indexes 0, 4 and 8.
    for (std::size_t i = 0; i < nodes.size(); i += denseNodeStride)
        denseLabNodes->addChildNode(makeLabNode(nodes[i].lab));
}

void PredictorViewController::graphDenseLabNodes(bool on) {
    if (!session->predictor()) {
        setStatus(noPredictorStatus);
        return;
    }
    if (on)
        autoPlotDenseLabNodes();
    else
        denseLabNodes->removeAllChildren();
}

void PredictorViewController::rebuildTargetNodes() {
    targetNodes->removeAllChildren();
    if (!isOn(graphTargetPointCheckBox)) return;
    const auto& target = session->targetLab();
    for (std::size_t i : targetNodeIndexes(target.size()))
        if (auto node = makeLabNode(target[i].LAB)) targetNodes->addChildNode(node);
}

void PredictorViewController::rebuildPredictedNodes() {
    predictedNodes->removeAllChildren();
    if (!isOn(graphPredictedPointsCheckBox)) return;
    for (const auto& entry : session->predictedLab())
        if (auto node = makeLabNode(entry.LAB)) predictedNodes->addChildNode(node);
}

void PredictorViewController::pointSizeSliderDidChange(double value) {
    if (pointSizeLabelOutlet) pointSizeLabelOutlet->setText(QString::fromStdString(twoDecimalReadout(value)));
    const double v = static_cast<float>(value);
    for (const auto& g : groups())
        for (const auto& child : g->childNodes()) child->setScale({v, v, v});
}

void PredictorViewController::opacitySliderDidChange(double value) {
    if (opacityLabel) opacityLabel->setText(QString::fromStdString(opacityReadout(value)));
    // Only ramps and dense nodes fade; target and predicted points keep their opacity.
    for (const auto& g : {labNodes, denseLabNodes})
        for (const auto& child : g->childNodes()) child->setOpacity(value);
}

void PredictorViewController::showFirstComponentQuad() {
    const auto& profile = session->loadedProfile();
    if (!quadGraph || !profile || profile->inkComponents.empty()) return;
    const auto& first = profile->inkComponents.front();
    // The component's own ink list wins; if it is missing or empty, the session's list stands in.
    quadGraph->inkList = first->inkList && !first->inkList->empty() ? *first->inkList : predictorInkList(session.get());
    quadGraph->quadCurve = first->curveArray.value_or(QuadCurveSet{});
    quadGraph->show();
    quadGraph->updateChartData();
}

void PredictorViewController::updateKOnlyBackground() {
    const auto& predictor = session->predictor();
    if (!predictor) return;
    std::vector<CIELab> background;
    for (int i = 0; i <= 20; ++i)
        background.push_back(predictor->predict(i / 20.0 * 100, BlendWeights{1, 0, 0, 0}).predictedLab);
    // The session gets the background even when there is no curve view, so this stays above that
    // check.
    session->setLabCurveBackground(background);
    if (!labCurvesView_) return;
    labCurvesView_->backgroundLab = background;
    // Either end may be the lighter one, so they are ordered first: L 96 at input 0 and L 14 at
    // input 100 give the range 14 to 96.
    const double l0 = background.front().L, l100 = background.back().L;
    labCurvesView_->setPrintableLRange(std::pair{std::min(l0, l100), std::max(l0, l100)});
    labCurvesView_->update();
}

}  // namespace palomir
