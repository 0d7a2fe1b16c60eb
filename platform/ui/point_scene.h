#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

struct SceneVector {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const SceneVector&, const SceneVector&) = default;
};

// Components may lie outside 0...1 (a Lab value outside sRGB); the view clamps them.
struct SceneColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    friend bool operator==(const SceneColor&, const SceneColor&) = default;
};

struct SceneSphere {
    double radius = 0;
    SceneColor color;
};

class PointScene;

// One node of a scene tree: a translation and scale for its children, an opacity that
// multiplies down the tree, and optionally a sphere. A node lies in one parent at a time;
// every change marks the scene it belongs to as changed.
class SceneNode {
public:
    SceneNode() = default;
    explicit SceneNode(std::string name) : name_(std::move(name)) {}
    ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const SceneVector& position() const { return position_; }
    void setPosition(SceneVector position);
    const SceneVector& scale() const { return scale_; }
    void setScale(SceneVector scale);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    // Kept for the callers that set it; a painted view draws no shadows.
    bool castsShadow() const { return castsShadow_; }
    void setCastsShadow(bool casts);
    const std::optional<SceneSphere>& sphere() const { return sphere_; }
    void setSphere(std::optional<SceneSphere> sphere);

    const std::vector<std::shared_ptr<SceneNode>>& childNodes() const { return children_; }
    // Takes the child out of its former parent first.
    void addChildNode(std::shared_ptr<SceneNode> child);
    void removeAllChildren();
    // The first direct child of that name.
    std::shared_ptr<SceneNode> childNode(const std::string& name) const;
    SceneNode* parent() const { return parent_; }
    PointScene* scene() const { return scene_; }

private:
    friend class PointScene;
    void attach(SceneNode* parent, PointScene* scene);
    void setSceneOfTree(PointScene* scene);
    void markChanged() const;

    std::string name_;
    SceneVector position_;
    SceneVector scale_{1, 1, 1};
    double opacity_ = 1;
    bool castsShadow_ = false;
    std::optional<SceneSphere> sphere_;
    std::vector<std::shared_ptr<SceneNode>> children_;
    SceneNode* parent_ = nullptr;
    PointScene* scene_ = nullptr;
};

struct SceneCamera {
    SceneVector target;
    double distance = 3.2;
    double yawDegrees = 30;
    double pitchDegrees = 20;
    double fieldOfViewDegrees = 35;  // vertical
};

struct SceneLine {
    SceneVector from;
    SceneVector to;
    SceneColor color;
    double width = 1;
};

struct SceneLabel {
    std::string text;
    SceneVector anchor;
    SceneColor color;
};

// A scene of spheres, reference lines and labels seen through an orbiting camera. A new
// scene has the look of every Lab 3-D view: a dark grey background, the camera a little
// above and to the side of the origin, and grey L*, a* and b* axes with their labels
// (L* up, +a* to the right, +b* away from the viewer at z = -1).
class PointScene {
public:
    PointScene();
    ~PointScene();
    PointScene(const PointScene&) = delete;
    PointScene& operator=(const PointScene&) = delete;

    const std::shared_ptr<SceneNode>& rootNode() const { return root_; }

    const SceneCamera& camera() const { return camera_; }
    void setCamera(const SceneCamera& camera);
    const SceneVector& lightDirection() const { return light_; }
    void setLightDirection(SceneVector direction);
    const SceneColor& backgroundColor() const { return background_; }
    void setBackgroundColor(SceneColor color);
    const std::vector<SceneLine>& referenceLines() const { return lines_; }
    void setReferenceLines(std::vector<SceneLine> lines);
    const std::vector<SceneLabel>& labels() const { return labels_; }
    void setLabels(std::vector<SceneLabel> labels);

    // Counts every change to the scene or its nodes.
    unsigned long revision() const { return revision_; }
    // Called after every change; answers a key for removeChangeListener.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int key);
    void markChanged();

private:
    std::shared_ptr<SceneNode> root_;
    SceneCamera camera_;
    SceneVector light_;
    SceneColor background_;
    std::vector<SceneLine> lines_;
    std::vector<SceneLabel> labels_;
    unsigned long revision_ = 0;
    int nextListenerKey_ = 0;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
};

}  // namespace palomir
