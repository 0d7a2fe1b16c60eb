#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/point_scene.h"

class QPainter;

namespace palomir {

// Where the camera puts world points in a view of a given size: perspective from the
// orbiting camera, the target at the centre.
class SceneProjection {
public:
    SceneProjection(const SceneCamera& camera, QSizeF size);
    // The depth in front of the camera; not above zero behind it.
    double depth(SceneVector world) const;
    // Nothing for a point at or behind the camera.
    std::optional<QPointF> project(SceneVector world) const;
    double focalLength() const { return focal_; }

private:
    SceneVector eye_, right_, up_, forward_;
    QSizeF size_;
    double focal_ = 1;
};

// Paints the scene (nothing but a grey background without one): reference lines, then
// the spheres far to near, then the labels. Each sphere is a flat disc of its colour
// with a small highlight and a darker rim, so its centre shows exactly its colour.
void drawPointScene(QPainter& painter, const PointScene* scene, QSizeF size);

// The box of each of the scene's labels as drawn in a view of this size, in the scene's order; an empty box for
// a label behind the camera. A label whose axis runs out of the view waits where the axis leaves it.
std::vector<QRectF> pointSceneLabelBoxes(const PointScene& scene, QSizeF size);

// A 3-D view of points on QPainter alone; a new view shows a default scene. With camera
// control on, a left drag orbits the camera and the wheel moves it nearer or farther.
class PointSceneView : public QWidget {
    Q_OBJECT
public:
    explicit PointSceneView(QWidget* parent = nullptr);
    ~PointSceneView() override;

    const std::shared_ptr<PointScene>& scene() const { return scene_; }
    // None draws only the background.
    void setScene(std::shared_ptr<PointScene> scene);
    bool allowsCameraControl() const { return allowsCameraControl_; }
    void setAllowsCameraControl(bool allows) { allowsCameraControl_ = allows; }

    std::optional<QPointF> project(SceneVector world) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void sceneChanged();
    std::shared_ptr<PointScene> scene_;
    int listenerKey_ = 0;
    bool repaintPending_ = false;
    bool allowsCameraControl_ = false;
    QPointF lastDragPosition_;
};

}  // namespace palomir
