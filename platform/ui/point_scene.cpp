/*
 * Keeps a tree of nodes and the scene above it in step. A setter stores its value and calls
 * markChanged, which passes through the node's scene pointer to raise the revision and run the
 * listeners at once; a node outside any scene changes silently. Nodes point back to parent and
 * scene with raw pointers, so attaching, removing and both destructors rewrite these for whole
 * subtrees.
 */
#include "platform/ui/point_scene.h"

#include <algorithm>

namespace palomir {

// Children are shared and may outlive this node, so their back pointers are cleared.
SceneNode::~SceneNode() {
    for (const auto& child : children_) child->attach(nullptr, nullptr);
}

void SceneNode::markChanged() const {
    if (scene_) scene_->markChanged();
}

void SceneNode::setName(std::string name) {
    name_ = std::move(name);
    markChanged();
}

void SceneNode::setPosition(SceneVector position) {
    position_ = position;
    markChanged();
}

void SceneNode::setScale(SceneVector scale) {
    scale_ = scale;
    markChanged();
}

void SceneNode::setOpacity(double opacity) {
    opacity_ = opacity;
    markChanged();
}

void SceneNode::setCastsShadow(bool casts) {
    castsShadow_ = casts;
    markChanged();
}

void SceneNode::setSphere(std::optional<SceneSphere> sphere) {
    sphere_ = sphere;
    markChanged();
}

void SceneNode::setSceneOfTree(PointScene* scene) {
    scene_ = scene;
    for (const auto& child : children_) child->setSceneOfTree(scene);
}

void SceneNode::attach(SceneNode* parent, PointScene* scene) {
    parent_ = parent;
    setSceneOfTree(scene);
}

void SceneNode::addChildNode(std::shared_ptr<SceneNode> child) {
    if (!child || child.get() == this) return;
    if (SceneNode* former = child->parent_) {
        auto& siblings = former->children_;
        // `child` is held by value, so erasing the former parent's pointer cannot destroy the
        // node. A child already under this node simply moves to the end.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
        former->markChanged();
    }
    // Must come before the push, which moves `child` away and leaves it null.
    child->attach(this, scene_);
    children_.push_back(std::move(child));
    markChanged();
}

void SceneNode::removeAllChildren() {
    if (children_.empty()) return;
    for (const auto& child : children_) child->attach(nullptr, nullptr);
    children_.clear();
    markChanged();
}

std::shared_ptr<SceneNode> SceneNode::childNode(const std::string& name) const {
    for (const auto& child : children_)
        if (child->name_ == name) return child;
    return nullptr;
}

namespace {

SceneColor grey(double level) { return {level, level, level, 1}; }

}  // namespace

PointScene::PointScene() : root_(std::make_shared<SceneNode>("root")), light_{-1, 1, 1}, background_(grey(0.18)) {
    // Set directly and not through a setter, so a new scene starts at revision 0.
    root_->scene_ = this;
    const SceneColor axis = grey(0.55);
    lines_ = {
        {{0, -0.5, 0}, {0, 0.5, 0}, axis, 1},  // L*
        {{-1, 0, 0}, {1, 0, 0}, axis, 1},      // a*
        {{0, 0, -1}, {0, 0, 1}, axis, 1},      // b*, +b* at z = -1
    };
    const SceneColor text = grey(0.85);
    labels_ = {{"L*", {0, 0.5, 0}, text}, {"+a*", {1, 0, 0}, text}, {"+b*", {0, 0, -1}, text}};
}

// Callers may still hold the root or nodes below it; without this their next change would reach a
// destroyed scene.
PointScene::~PointScene() { root_->setSceneOfTree(nullptr); }

void PointScene::setCamera(const SceneCamera& camera) {
    camera_ = camera;
    markChanged();
}

void PointScene::setLightDirection(SceneVector direction) {
    light_ = direction;
    markChanged();
}

void PointScene::setBackgroundColor(SceneColor color) {
    background_ = color;
    markChanged();
}

void PointScene::setReferenceLines(std::vector<SceneLine> lines) {
    lines_ = std::move(lines);
    markChanged();
}

void PointScene::setLabels(std::vector<SceneLabel> labels) {
    labels_ = std::move(labels);
    markChanged();
}

int PointScene::addChangeListener(std::function<void()> listener) {
    // Keys count up from 1, so 0 matches no listener.
    listeners_.emplace_back(++nextListenerKey_, std::move(listener));
    return nextListenerKey_;
}

void PointScene::removeChangeListener(int key) {
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [key](const auto& l) { return l.first == key; }),
        listeners_.end());
}

void PointScene::markChanged() {
    // Raised before the listeners run, so they read the new number. The loop walks listeners_
    // itself: a listener must not add or remove listeners from inside the call.
    ++revision_;
    for (const auto& listener : listeners_) listener.second();
}

}  // namespace palomir
