/*
 * Draws a point scene with QPainter and lets the mouse orbit its camera. SceneProjection turns the
 * camera into an eye point and three axes, and drawPointScene uses it to clip lines, flatten the
 * node tree into discs sorted by depth and place the labels. PointSceneView listens to its scene:
 * a change, including a camera move by its own mouse handlers, comes back through sceneChanged,
 * which queues a repaint. Label boxes are computed apart from the painting, so they can be asked
 * for without a painter.
 */
#include "platform/ui/point_scene_view.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

constexpr double degrees = std::numbers::pi / 180;
// The least depth that is drawn, in scene units; it keeps the divisions by depth from blowing up
// near the eye.
constexpr double nearDepth = 1e-3;

SceneVector operator-(SceneVector a, SceneVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SceneVector operator+(SceneVector a, SceneVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SceneVector operator*(SceneVector a, double f) { return {a.x * f, a.y * f, a.z * f}; }
SceneVector times(SceneVector a, SceneVector b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double dot(SceneVector a, SceneVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SceneVector cross(SceneVector a, SceneVector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
SceneVector normalized(SceneVector v) {
    const double length = std::sqrt(dot(v, v));
    // A zero vector comes back unchanged, which avoids a division by zero.
    return length > 0 ? v * (1 / length) : v;
}

// NaN is tested first because std::clamp would let it through.
float unit(double v) { return float(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)); }
QColor toQColor(const SceneColor& c, double opacity) {
    return QColor::fromRgbF(unit(c.r), unit(c.g), unit(c.b), unit(c.a * opacity));
}

struct DrawnSphere {
    QPointF centre;
    double radius;
    double depth;
    QColor color;
};

// `origin`, `scale` and `opacity` are what the ancestors add up to. A node's own scale acts on its
// sphere and its children but not on its own position: a child at 0.1 in a group scaled by 2 lands
// at 0.2.
void collectSpheres(const SceneNode& node, SceneVector origin, SceneVector scale, double opacity,
                    const SceneProjection& projection, std::vector<DrawnSphere>& out) {
    const SceneVector position = origin + times(scale, node.position());
    const SceneVector worldScale = times(scale, node.scale());
    const double worldOpacity = opacity * node.opacity();
    if (const auto& sphere = node.sphere()) {
        const double depth = projection.depth(position);
        if (depth > nearDepth) {
            // A disc has one radius, so an uneven scale uses its largest axis. In a view 400 high
            // with the default camera the focal length is about 634, so radius 0.1 at depth 3.2
            // gives about 20 pixels. The floor of half a pixel keeps distant points visible.
            const double largest = std::max({std::abs(worldScale.x), std::abs(worldScale.y), std::abs(worldScale.z)});
            const double radius = std::max(0.5, projection.focalLength() * sphere->radius * largest / depth);
            out.push_back({*projection.project(position), radius, depth, toQColor(sphere->color, worldOpacity)});
        }
    }
    for (const auto& child : node.childNodes())
        collectSpheres(*child, position, worldScale, worldOpacity, projection, out);
}

// The part of a segment in front of the camera.
std::optional<std::pair<SceneVector, SceneVector>> inFront(SceneVector a, SceneVector b,
                                                           const SceneProjection& projection) {
    const double da = projection.depth(a) - nearDepth;
    const double db = projection.depth(b) - nearDepth;
    if (da <= 0 && db <= 0) return std::nullopt;
    // da and db are signed distances from the near plane, and at most one of them is still
    // negative or zero here. With da = -1 and db = 3 the share is -1 / -4 = 0.25, so `a` moves a
    // quarter of the way to `b`. The tiny extra puts it just past the plane.
    if (da <= 0) a = a + (b - a) * (da / (da - db) + 1e-9);
    if (db <= 0) b = b + (a - b) * (db / (db - da) + 1e-9);
    return std::make_pair(a, b);
}

QFont labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    return font;
}

// An axis running out of the view has its label where the axis leaves it, not off screen: the point on the
// way from the scene's centre to the label's own place that keeps the whole text inside.
QPointF labelOrigin(QPointF centre, QPointF wanted, const QRectF& fits) {
    // Without room for the text, or with the centre itself outside, no point on the way is sure to
    // fit, so the label keeps its place.
    if (fits.isEmpty() || !fits.contains(centre) || fits.contains(wanted)) return wanted;
    double t = 1;
    // Each side that is overrun lowers t, and the smallest share wins. From 200 to 500 with a
    // limit of 400, t becomes 200 / 300, about 0.67. As the centre lies inside, an overrun side
    // never gives a zero divisor.
    auto limit = [&t](double from, double to, double low, double high) {
        if (to > high) t = std::min(t, (high - from) / (to - from));
        if (to < low) t = std::min(t, (low - from) / (to - from));
    };
    limit(centre.x(), wanted.x(), fits.left(), fits.right());
    limit(centre.y(), wanted.y(), fits.top(), fits.bottom());
    return centre + (wanted - centre) * t;
}

}  // namespace

SceneProjection::SceneProjection(const SceneCamera& camera, QSizeF size) : size_(size) {
    const double yaw = camera.yawDegrees * degrees;
    const double pitch = camera.pitchDegrees * degrees;
    // Yaw 0 and pitch 0 put the eye on the +z side of the target; a positive pitch raises it.
    const SceneVector offset{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    eye_ = camera.target + offset * camera.distance;
    forward_ = normalized(camera.target - eye_);
    // Looking straight up or down would make this product zero and leave no right axis; dragging
    // keeps the pitch within 89 degrees.
    right_ = normalized(cross(forward_, {0, 1, 0}));
    up_ = cross(right_, forward_);
    // Focal length in pixels, taken from the height, so widening the view shows more at the sides
    // without changing the size of things.
    focal_ = (size.height() / 2) / std::tan(camera.fieldOfViewDegrees * degrees / 2);
}

double SceneProjection::depth(SceneVector world) const { return dot(world - eye_, forward_); }

std::optional<QPointF> SceneProjection::project(SceneVector world) const {
    const SceneVector d = world - eye_;
    const double z = dot(d, forward_);
    // Written as a negation so that a NaN depth is refused too.
    if (!(z > 0)) return std::nullopt;
    // The vertical term is subtracted because widget y grows downwards.
    return QPointF(size_.width() / 2 + focal_ * dot(d, right_) / z, size_.height() / 2 - focal_ * dot(d, up_) / z);
}

void drawPointScene(QPainter& painter, const PointScene* scene, QSizeF size) {
    const QRectF bounds(QPointF(0, 0), size);
    if (!scene) {
        painter.fillRect(bounds, toQColor({0.18, 0.18, 0.18, 1}, 1));
        return;
    }
    painter.fillRect(bounds, toQColor(scene->backgroundColor(), 1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const SceneProjection projection(scene->camera(), size);

    for (const SceneLine& line : scene->referenceLines()) {
        const auto segment = inFront(line.from, line.to, projection);
        if (!segment) continue;
        painter.setPen(QPen(toQColor(line.color, 1), line.width));
        painter.drawLine(*projection.project(segment->first), *projection.project(segment->second));
    }

    std::vector<DrawnSphere> spheres;
    collectSpheres(*scene->rootNode(), {0, 0, 0}, {1, 1, 1}, 1, projection, spheres);
    // There is no depth buffer, so nearer discs must be painted last. A stable sort keeps spheres
    // of equal depth in tree order from one paint to the next.
    std::stable_sort(spheres.begin(), spheres.end(),
                     [](const DrawnSphere& a, const DrawnSphere& b) { return a.depth > b.depth; });
    const QColor highlight = QColor::fromRgbF(1, 1, 1, 0.35f);
    for (const DrawnSphere& s : spheres) {
        if (s.color.alpha() == 0) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.color);
        painter.drawEllipse(s.centre, s.radius, s.radius);
        QColor spot = highlight;
        // The highlight fades with its sphere: at half opacity its alpha is about 0.35 × 0.5 =
        // 0.175.
        spot.setAlphaF(highlight.alphaF() * s.color.alphaF());
        painter.setBrush(spot);
        // The spot's centre is about 0.49 radii from the disc's centre and its radius is 0.3, so
        // it never covers the middle.
        painter.drawEllipse(s.centre - QPointF(0.35 * s.radius, 0.35 * s.radius), 0.3 * s.radius, 0.3 * s.radius);
        QColor rim = s.color.darker(143);  // 30 % darker: 1 / 0.7
        rim.setAlphaF(s.color.alphaF());
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(rim, std::max(0.5, 0.08 * s.radius)));
        painter.drawEllipse(s.centre, s.radius, s.radius);
    }

    const QFont font = labelFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const std::vector<QRectF> boxes = pointSceneLabelBoxes(*scene, size);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].isEmpty()) continue;
        painter.setPen(toQColor(scene->labels()[i].color, 1));
        // Boxes and labels share their index. drawText wants the baseline, so the ascent is added
        // back to the box's top.
        painter.drawText(boxes[i].topLeft() + QPointF(0, metrics.ascent()), toQString(scene->labels()[i].text));
    }
}

std::vector<QRectF> pointSceneLabelBoxes(const PointScene& scene, QSizeF size) {
    const QFontMetricsF metrics(labelFont());
    const SceneProjection projection(scene.camera(), size);
    const auto centre = projection.project({0, 0, 0});
    const QPointF offset(4, -4);  // from the anchor to the text's baseline start
    std::vector<QRectF> boxes;
    for (const SceneLabel& label : scene.labels()) {
        const auto at = projection.project(label.anchor);
        if (!at) {
            // An empty box holds the place, so that later boxes still match their labels.
            boxes.emplace_back();
            continue;
        }
        const QSizeF text(metrics.horizontalAdvance(toQString(label.text)), metrics.ascent() + metrics.descent());
        // The allowed baseline starts, not the text boxes: text 20 wide in a view 400 wide may
        // start from 2 to 378, which leaves 2 pixels free on either side.
        const QRectF fits(2, metrics.ascent() + 2, size.width() - text.width() - 4, size.height() - text.height() - 4);
        const QPointF baseline = centre ? labelOrigin(*centre + offset, *at + offset, fits) : *at + offset;
        boxes.emplace_back(baseline - QPointF(0, metrics.ascent()), text);
    }
    return boxes;
}

PointSceneView::PointSceneView(QWidget* parent) : QWidget(parent) {
    // Qt then skips clearing the widget first, which holds because drawPointScene fills the whole
    // area in every case.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setScene(std::make_shared<PointScene>());
}

PointSceneView::~PointSceneView() {
    // The listener captures this view, and the shared scene may live longer.
    if (scene_) scene_->removeChangeListener(listenerKey_);
}

void PointSceneView::setScene(std::shared_ptr<PointScene> scene) {
    if (scene_) scene_->removeChangeListener(listenerKey_);
    scene_ = std::move(scene);
    if (scene_) listenerKey_ = scene_->addChangeListener([this] { sceneChanged(); });
    update();
}

// Thousands of node changes in one turn of the event loop give one repaint.
void PointSceneView::sceneChanged() {
    // The flag drops again inside the queued call, so a change after that point queues a new
    // repaint.
    if (repaintPending_) return;
    repaintPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintPending_ = false;
            update();
        },
        Qt::QueuedConnection);
}

std::optional<QPointF> PointSceneView::project(SceneVector world) const {
    if (!scene_) return std::nullopt;
    return SceneProjection(scene_->camera(), QSizeF(size())).project(world);
}

void PointSceneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPointScene(painter, scene_.get(), QSizeF(size()));
}

void PointSceneView::mousePressEvent(QMouseEvent* event) {
    lastDragPosition_ = event->position();
    event->accept();
}

void PointSceneView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF moved = event->position() - lastDragPosition_;
    // Updated even when the move is not used, so a drag that starts to count later does not jump
    // by the distance missed.
    lastDragPosition_ = event->position();
    if (!allowsCameraControl_ || !scene_ || !(event->buttons() & Qt::LeftButton)) return;
    SceneCamera camera = scene_->camera();
    // Half a degree for each pixel: 100 pixels to the right take 50 degrees off the yaw.
    camera.yawDegrees -= 0.5 * moved.x();
    camera.pitchDegrees = std::clamp(camera.pitchDegrees + 0.5 * moved.y(), -89.0, 89.0);
    scene_->setCamera(camera);
    event->accept();
}

void PointSceneView::wheelEvent(QWheelEvent* event) {
    if (!allowsCameraControl_ || !scene_) return;
    // A usual wheel reports 120 for each notch; finer devices give fractions, which the power
    // below turns into equally fine steps.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    SceneCamera camera = scene_->camera();
    // One notch forward takes the distance from 3.2 to 2.88, and one back undoes it unless a limit
    // was reached.
    camera.distance = std::clamp(camera.distance * std::pow(0.9, notches), 0.5, 20.0);
    scene_->setCamera(camera);
    event->accept();
}

}  // namespace palomir
