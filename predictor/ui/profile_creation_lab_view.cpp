// The profile-creation window's 3-D Lab view: component ramps, predicted ramps, page-2
// samples and a thinned-out view of the predictor's dense nodes.

#include <QCheckBox>
#include <QLabel>

#include "platform/ui/point_scene.h"
#include "predictor/engine/debug_trace.h"
#include "predictor/ui/lab_scene_readouts.h"
#include "predictor/ui/profile_creation_view_controller.h"
#include "views/panels/lab_sphere_node.h"

namespace palomir {

namespace {

// A null box and a partly checked one both count as off.
bool isOn(const QCheckBox* box) { return box && box->checkState() == Qt::Checked; }

// Nodes 0, 4, 8 and so on are drawn, so 10 nodes give 3 spheres.
constexpr std::size_t denseNodeStride = 4;

}  // namespace

std::shared_ptr<SceneNode> ProfileCreationViewController::makeLabSphereNode(const std::vector<double>& lab) {
    return makeLabNode(lab);
}

// The order K, KC, KM, KY doubles as the component index: plotComponentLab matches it to its data
// and graphComponentCurves to the weight it sets, so a reordering here would show the wrong ramp
// for a box.
std::vector<bool> ProfileCreationViewController::componentBoxes() const {
    return {isOn(graphKCheckbox), isOn(graphKCCheckbox), isOn(graphKMCheckbox), isOn(graphKYCheckbox)};
}

void ProfileCreationViewController::plotComponentLab(SceneNode& group,
                                                     const std::vector<std::vector<simdCIELab>>& componentLab) {
    // Clearing comes before the empty check, so absent data leaves an empty group and a replot
    // does not double the spheres.
    group.removeAllChildren();
    if (componentLab.empty()) return;
    const auto boxes = componentBoxes();
    // Bounded by both lists, so data for a component past the fourth has no box and is not drawn.
    for (std::size_t i = 0; i < componentLab.size() && i < boxes.size(); ++i) {
        if (!boxes[i]) continue;
        for (const auto& lab : componentLab[i])
            if (auto node = makeLabSphereNode(lab.LAB)) group.addChildNode(node);
    }
}

void ProfileCreationViewController::graphEmbeddedComponentLab() {
    plotComponentLab(*embeddedNodes, session->embeddedComponentLab());
}

void ProfileCreationViewController::graphMeasuredComponentLab() {
    plotComponentLab(*measuredNodes, session->measuredComponentLab());
}

// Without a predictor this returns before clearing, so ramps already drawn stay.
void ProfileCreationViewController::graphComponentCurves() {
    const auto predictor = session->predictor();
    if (!predictor) return;
    labNodes->removeAllChildren();
    const auto boxes = componentBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i]) continue;
        std::vector<double> weights(4, 0.0);
        // Full weight on one component isolates its ramp: for KM the weights are 0, 0, 1, 0.
        weights[i] = 1;
        // Both ends count, giving 51 inputs from 0 to 100 in steps of 2; the divisor 50.0 keeps
        // the division from truncating to 0.
        for (int s = 0; s <= 50; ++s) {
            const auto lab = predictor->predict(s / 50.0 * 100, BlendWeights(weights)).predictedLab;
            if (auto node = makeLabSphereNode({lab.L, lab.a, lab.b})) labNodes->addChildNode(node);
        }
    }
}

// Needs a predictor and appends without clearing, so both callers check for one and empty the
// group first.
void ProfileCreationViewController::addDenseNodes() {
    const auto& nodes = session->predictor()->allLabNodes();
    for (std::size_t i = 0; i < nodes.size(); i += denseNodeStride)
        if (auto node = makeLabSphereNode({nodes[i].lab.L, nodes[i].lab.a, nodes[i].lab.b}))
            denseLabNodes->addChildNode(node);
}

// Plots without looking at the dense-node checkbox, so spheres can show while the box is
// unchecked.
void ProfileCreationViewController::autoPlotDenseLabNodes() {
    if (!session->predictor()) return;
    denseLabNodes->removeAllChildren();
    addDenseNodes();
    PLM_DEBUG_TRACE("[DenseLabNodes] Auto-plotted " + std::to_string(denseLabNodes->childNodes().size()) + " / " +
                    std::to_string(session->predictor()->allLabNodes().size()));
}

void ProfileCreationViewController::graphDenseLabNodes(bool on) {
    if (!session->predictor()) {
        setStatus("Load measurements first to build predictor");
        return;
    }
    denseLabNodes->removeAllChildren();
    if (on) addDenseNodes();
}

// The embedded and measured groups are redrawn only when the session holds data for them;
// otherwise they are left as they are, not cleared.
void ProfileCreationViewController::refreshComponentGraphs() {
    graphComponentCurves();
    if (!session->embeddedComponentLab().empty()) graphEmbeddedComponentLab();
    if (!session->measuredComponentLab().empty()) graphMeasuredComponentLab();
}

void ProfileCreationViewController::pointSizeSliderDidChange(double value) {
    if (pointSizeLabelOutlet) pointSizeLabelOutlet->setText(QString::fromStdString(pointSizeReadout(value)));
    applyPointSize(value);
}

void ProfileCreationViewController::opacitySliderDidChange(double value) {
    if (opacityOutlet) opacityOutlet->setText(QString::fromStdString(opacityReadout(value)));
    applyOpacity(value);
}

void ProfileCreationViewController::applyPointSize(double value) {
    // Going through float rounds the value, so 1.2345 becomes the double equal to 1.2345f. Only
    // spheres present now are scaled; ones plotted later start at their own default.
    const double v = static_cast<float>(value);
    for (const auto& group : groups())
        for (const auto& child : group->childNodes()) child->setScale({v, v, v});
}

void ProfileCreationViewController::applyOpacity(double value) {
    for (const auto& group : groups())
        for (const auto& child : group->childNodes()) child->setOpacity(value);
}

}  // namespace palomir
