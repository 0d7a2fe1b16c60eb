/*
 * Checks the scene and its view by looking at real pixels as well as at values. The View fixture
 * joins a 400 × 400 view to a scene, and pixelAt projects a world point and renders the view to
 * read the colour there. Around this the tests cover the default look, node ownership, depth
 * order, colour clamping, composed scale and opacity, camera control, label placement and the
 * merging of repaints. The last test alone shows a window and depends on the event loop.
 */
#include "platform/ui/point_scene_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace palomir {
namespace {

std::shared_ptr<SceneNode> sphereNode(SceneVector at, double radius, SceneColor color) {
    auto node = std::make_shared<SceneNode>();
    node->setPosition(at);
    node->setSphere(SceneSphere{radius, color});
    return node;
}

QImage render(PointSceneView& view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    // Starting from transparent makes any pixel the view fails to paint stand out from its opaque
    // background.
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

struct View {
    PointSceneView view;
    std::shared_ptr<PointScene> scene = std::make_shared<PointScene>();
    View() {
        view.resize(400, 400);
        // Replaces the default scene the view made for itself, so the tests can change this one
        // directly.
        view.setScene(scene);
    }
    // Renders afresh on each call, so scene changes made just before are seen. The point must lie
    // in front of the camera.
    QColor pixelAt(SceneVector world) {
        const auto at = view.project(world);
        EXPECT_TRUE(at);
        return render(view).pixelColor(at->toPoint());
    }
};

TEST(PointScene, StartsWithTheLabLook) {
    const PointScene scene;
    EXPECT_EQ(scene.backgroundColor(), (SceneColor{0.18, 0.18, 0.18, 1}));
    EXPECT_EQ(scene.camera().target, (SceneVector{0, 0, 0}));
    EXPECT_EQ(scene.camera().distance, 3.2);
    EXPECT_EQ(scene.camera().yawDegrees, 30);
    EXPECT_EQ(scene.camera().pitchDegrees, 20);
    EXPECT_EQ(scene.camera().fieldOfViewDegrees, 35);
    ASSERT_EQ(scene.referenceLines().size(), 3u);
    EXPECT_EQ(scene.referenceLines()[0].from, (SceneVector{0, -0.5, 0}));
    EXPECT_EQ(scene.referenceLines()[0].to, (SceneVector{0, 0.5, 0}));
    ASSERT_EQ(scene.labels().size(), 3u);
    EXPECT_EQ(scene.labels()[2].text, "+b*");
    EXPECT_EQ(scene.labels()[2].anchor, (SceneVector{0, 0, -1}));
    EXPECT_TRUE(scene.rootNode()->childNodes().empty());
    // A view nobody gave a scene must already have one.
    EXPECT_TRUE(PointSceneView().scene());
}

TEST(PointScene, NodesMarkTheirSceneAndMoveBetweenParents) {
    PointScene scene;
    auto group = std::make_shared<SceneNode>("Group");
    auto leaf = sphereNode({0, 0, 0}, 0.1, {1, 0, 0, 1});
    group->addChildNode(leaf);  // detached: no scene to mark
    EXPECT_EQ(scene.revision(), 0u);
    scene.rootNode()->addChildNode(group);
    EXPECT_EQ(leaf->scene(), &scene);
    const auto before = scene.revision();
    leaf->setOpacity(0.5);
    EXPECT_GT(scene.revision(), before);
    EXPECT_EQ(scene.rootNode()->childNode("Group"), group);
    EXPECT_EQ(scene.rootNode()->childNode("Other"), nullptr);

    auto other = std::make_shared<SceneNode>();
    // `other` is in no scene, so the move must take the leaf out of `group` and clear its scene
    // pointer as well.
    other->addChildNode(leaf);
    EXPECT_TRUE(group->childNodes().empty());
    EXPECT_EQ(leaf->parent(), other.get());
    EXPECT_EQ(leaf->scene(), nullptr);

    // Back under `group`, the leaf must have left `other`; emptying the group then has to clear
    // its parent while the test still holds it.
    group->addChildNode(leaf);
    group->removeAllChildren();
    EXPECT_EQ(leaf->parent(), nullptr);
    EXPECT_TRUE(other->childNodes().empty());
}

TEST(PointSceneView, RendersSpheresFarToNearInTheirColour) {
    View v;
    v.scene->rootNode()->addChildNode(sphereNode({0, 0, 0}, 0.1, {1, 0, 0, 1}));
    ASSERT_TRUE(v.view.project({0, 0, 0}));
    // The camera's target lands in the middle of the view whatever the yaw and pitch.
    EXPECT_EQ(*v.view.project({0, 0, 0}), QPointF(200, 200));
    EXPECT_EQ(v.pixelAt({0, 0, 0}).rgb(), qRgb(255, 0, 0));

    // A blue sphere behind the red one on the same ray, added after it: covered.
    const SceneCamera camera = v.scene->camera();
    const double yaw = camera.yawDegrees * M_PI / 180;
    const double pitch = camera.pitchDegrees * M_PI / 180;
    // Half a unit from the origin, directly away from the eye: depth 3.7 against 3.2 for the red
    // sphere, and the same point on screen. Added last, it would cover the red one if tree order
    // decided.
    const SceneVector away{-0.5 * std::cos(pitch) * std::sin(yaw), -0.5 * std::sin(pitch),
                           -0.5 * std::cos(pitch) * std::cos(yaw)};
    v.scene->rootNode()->addChildNode(sphereNode(away, 0.1, {0, 0, 1, 1}));
    EXPECT_EQ(v.pixelAt({0, 0, 0}).rgb(), qRgb(255, 0, 0));

    // Out-of-range components are clamped, NaN gives 0.
    v.scene->rootNode()->removeAllChildren();
    // 1.4 becomes 1, while NaN and -0.2 become 0, which leaves pure red.
    v.scene->rootNode()->addChildNode(sphereNode({0, 0, 0}, 0.1, {1.4, std::nan(""), -0.2, 1}));
    EXPECT_EQ(v.pixelAt({0, 0, 0}).rgb(), qRgb(255, 0, 0));
}

TEST(PointSceneView, OpacityAndScaleComposeDownTheTree) {
    View v;
    // With a black background and no lines or labels, the pixel read below is the white disc alone
    // over black: half opacity gives about 128 of 255.
    v.scene->setBackgroundColor({0, 0, 0, 1});
    v.scene->setReferenceLines({});
    v.scene->setLabels({});
    auto group = std::make_shared<SceneNode>();
    group->setOpacity(0.5);
    group->setScale({2, 2, 2});
    auto white = sphereNode({0.1, 0, 0}, 0.05, {1, 1, 1, 1});
    group->addChildNode(white);
    v.scene->rootNode()->addChildNode(group);
    // The child sits at 2 × 0.1 and is drawn with the group's opacity.
    EXPECT_NEAR(v.pixelAt({0.2, 0, 0}).red(), 128, 2);
    EXPECT_NEAR(v.pixelAt({0.2, 0, 0}).green(), 128, 2);
}

TEST(PointSceneView, CameraControlOrbitsAndDollies) {
    View v;
    v.scene->rootNode()->addChildNode(sphereNode({0, 0, 0}, 0.1, {1, 1, 1, 1}));
    v.view.setAllowsCameraControl(true);
    const QPointF before = *v.view.project({0.5, 0, 0});
    QTest::mousePress(&v.view, Qt::LeftButton, {}, QPoint(100, 200));
    // Built by hand because the view reads the held buttons from the move event itself, and a drag
    // counts only with the left one among them.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), QPointF(200, 200), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&v.view, &move);
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, QPoint(200, 200));
    // 100 pixels to the right at half a degree each.
    EXPECT_EQ(v.scene->camera().yawDegrees, 30 - 50);
    EXPECT_GT(QLineF(*v.view.project({0.5, 0, 0}), before).length(), 2);

    // Counts pure white pixels on the row through the sphere's centre. The white highlight does
    // not change a white disc, and the grey axes and the darker rim do not count.
    auto width = [&] {
        const QImage image = render(v.view);
        int count = 0;
        for (int x = 0; x < 400; ++x) count += image.pixelColor(x, 200).rgb() == qRgb(255, 255, 255);
        return count;
    };
    const int wide = width();
    // An angle delta of 120 is one notch forward, which multiplies the distance by 0.9 and so
    // widens the disc.
    QWheelEvent wheel(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&v.view, &wheel);
    EXPECT_NEAR(v.scene->camera().distance, 3.2 * 0.9, 1e-12);
    EXPECT_GT(width(), wide);

    // Without camera control the mouse changes nothing.
    v.view.setAllowsCameraControl(false);
    // The same event again: a second step would give 3.2 × 0.81.
    QCoreApplication::sendEvent(&v.view, &wheel);
    EXPECT_NEAR(v.scene->camera().distance, 3.2 * 0.9, 1e-12);
}

TEST(PointSceneView, LabelsStayInsideTheView) {
    const PointScene scene;
    // One view is wider than high and one higher than wide; the focal length follows the height,
    // so the tall one cuts off the sides sooner.
    const QRectF wide(0, 0, 620, 540), tall(0, 0, 420, 620);
    for (const QRectF& view : {wide, tall}) {
        const std::vector<QRectF> boxes = pointSceneLabelBoxes(scene, view.size());
        ASSERT_EQ(boxes.size(), 3u);
        for (const QRectF& box : boxes) {
            EXPECT_FALSE(box.isEmpty());
            EXPECT_TRUE(view.contains(box)) << box.x() << "," << box.y() << " in " << view.width();
        }
    }
    // Where the whole label fits, it sits just right of and above its axis end.
    const SceneProjection projection(scene.camera(), wide.size());
    // Box 0 belongs to L*, whose axis ends at (0, 0.5, 0); the 4 is the gap between anchor and
    // text.
    const QRectF l = pointSceneLabelBoxes(scene, wide.size())[0];
    EXPECT_NEAR(l.left(), projection.project({0, 0.5, 0})->x() + 4, 1e-9);
    // In the tall view the +a* end lies outside: its label waits at the right edge, on the axis's way out.
    const SceneProjection narrow(scene.camera(), tall.size());
    // Makes sure the case is real: the focal length is about 983 here, which puts the axis end
    // near x = 522 in a view 420 wide.
    ASSERT_GT(narrow.project({1, 0, 0})->x(), tall.width());
    const QRectF a = pointSceneLabelBoxes(scene, tall.size())[1];
    // The text stops 2 pixels before the edge, at 418.
    EXPECT_NEAR(a.right(), tall.width() - 2, 1);
}

TEST(PointSceneView, WithoutASceneDrawsOnlyTheBackground) {
    PointSceneView view;
    view.resize(50, 50);
    view.setScene(nullptr);
    const QImage image = render(view);
    // 0.18 × 255 is 45.9, which rounds to 46. Every seventh pixel each way is enough to notice a
    // stray axis or label.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7) ASSERT_EQ(image.pixelColor(x, y).rgb(), qRgb(46, 46, 46));
    EXPECT_FALSE(view.project({0, 0, 0}));
}

TEST(PointSceneView, RepaintsOncePerTurnAfterChanges) {
    View v;
    // A hidden widget gets no paint events from update(), so the view has to be on screen.
    v.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.view));
    int paints = 0;
    struct Counter : QObject {
        int& count;
        explicit Counter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } counter(paints);
    v.view.installEventFilter(&counter);
    // Paints still due from showing the window are let through first, then the count starts from
    // zero.
    QCoreApplication::processEvents();
    paints = 0;
    // Each sphere is built outside the scene, so only adding it marks a change: 500 listener calls
    // in one turn.
    for (int i = 0; i < 500; ++i) v.scene->rootNode()->addChildNode(sphereNode({i / 500.0, 0, 0}, 0.01, {1, 0, 0, 1}));
    // Runs the event loop, where the single queued call and its paint take place.
    QTest::qWait(50);
    EXPECT_EQ(paints, 1);
}

}  // namespace
}  // namespace palomir
