/*
 * Checks the node layout of the scatter scene, the mapping and thinning of samples, and the
 * camera's projection and limits. Scenes are inspected as plain data, so nothing is rendered.
 * Several checks address nodes by index and therefore depend on the order in which
 * makeLabScatterScene adds them.
 */
#include "preview/ql_lab_scatter.h"

#include <cmath>

#include <gtest/gtest.h>

namespace palomir {
namespace {

using Kind = QLSceneNode::Kind;

TEST(LabScatter, EmptySceneHasAxesMarkersCameraAndLights) {
    const QLLabScatterScene scene = makeLabScatterScene({});
    std::vector<Kind> kinds;
    for (const auto& n : scene.nodes) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::cylinder, Kind::sphere, Kind::sphere, Kind::cylinder, Kind::cylinder,
                                        Kind::container, Kind::camera, Kind::ambientLight, Kind::directionalLight}));
    EXPECT_TRUE(scene.samples().children.empty());
    EXPECT_EQ(scene.nodes[3].name, "a");
    EXPECT_EQ(scene.nodes[4].opacity, 0.35);
    EXPECT_EQ(scene.nodes[7].intensity, 500);
    EXPECT_EQ(scene.nodes[8].intensity, 700);
}

TEST(LabScatter, PositionsAndThinning) {
    EXPECT_EQ(scenePosition({50, 0, 0}), (QLVec3{0, 0, 0}));
    EXPECT_EQ(scenePosition({50, 100, 0}).x, 1);
    EXPECT_EQ(scenePosition({50, 0, 100}).z, -1);
    // Pairs of sample count and spheres drawn. The count rises to 2999 and drops to 1500 at 3000,
    // where the step becomes 2; 4500 uses step 3.
    const std::pair<std::size_t, std::size_t> table[] = {
        {1499, 1499}, {1500, 1500}, {2999, 2999}, {3000, 1500}, {4500, 1500}};
    for (const auto& [n, drawn] : table)
        EXPECT_EQ(makeLabScatterScene(std::vector<QLLab>(n, QLLab{50, 0, 0})).samples().children.size(), drawn) << n;
}

TEST(LabScatter, CameraProjection) {
    QLCamera camera;
    EXPECT_NEAR(camera.position().x, 0.7, 1e-12);
    EXPECT_NEAR(camera.position().y, 0.35, 1e-12);
    EXPECT_NEAR(camera.position().z, 1.7, 1e-12);
    const auto origin = camera.project({0, 0, 0}, 400, 300);
    ASSERT_TRUE(origin);
    EXPECT_NEAR(origin->x, 200, 1e-9);
    EXPECT_NEAR(origin->y, 150, 1e-9);
    // These two fix the signs: positive x appears right of the centre, and positive y above it, at
    // a smaller screen y.
    EXPECT_GT(camera.project({0.5, 0, 0}, 400, 300)->x, 200);
    EXPECT_LT(camera.project({0, 0.4, 0}, 400, 300)->y, 150);
    // The camera's own position has depth 0, so it does not project.
    EXPECT_FALSE(camera.project(camera.position(), 400, 300));

    const QLLabScatterScene before = makeLabScatterScene({{50, 60, 40}});
    camera.orbit(100, 0);
    EXPECT_NEAR(camera.azimuth(), std::atan2(0.7, 1.7) - 1, 1e-12);
    // 1000 * 0.01 would add 10 radians, so the result is exactly the limit.
    camera.orbit(0, 1000);
    EXPECT_EQ(camera.elevation(), 1.5);
    const double d = camera.distance();
    camera.zoom(1);
    EXPECT_NEAR(camera.distance(), d * 0.9, 1e-12);
    // 0.9 to the power -100 is over 37000, so the distance stops at 10.
    camera.zoom(-100);
    EXPECT_EQ(camera.distance(), 10);
    EXPECT_EQ(makeLabScatterScene({{50, 60, 40}}).samples().children[0].position,
              before.samples().children[0].position);
}

}  // namespace
}  // namespace palomir
