/*
 * Tests the 3-D Lab view of the profile-creation window by driving the real controller and
 * counting or inspecting the scene nodes it leaves behind. Sphere colours are compared with the
 * output of the transicc tool, while the other expectations are fixed counts, names and values.
 * The window tests open a profile, load page 1 and call settle before they read the predictor or
 * the spheres that depend on it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <cmath>
#include <sstream>

#include "platform/testing/tool_output.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/point_scene_view.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "predictor/ui/test_support/profile_creation_harness.h"

namespace palomir::predictor_ui_testing {
namespace {

// Initialising this namespace-scope variable registers the environment before the tests run.
// GoogleTest takes ownership of the object, so it is not deleted here.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new palomir::testing::AppHostEnvironment);

// The position maps a to x, L to y and b to a negated z, each divided by 100, with y lowered by
// 0.5 so that L 50 sits at the origin. For Lab 62.5, 12, -30 that gives 0.12, 0.125, 0.3.
TEST_F(ProfileCreationTest, LabSpheresSitAtTheirLabPlaceInTheirSRGBColour) {
    struct Case {
        std::vector<double> lab;
        SceneVector position;
    };
    const std::vector<Case> cases = {
        {{50, 0, 0}, {0, 0, 0}},
        {{100, 0, 0}, {0, 0.5, 0}},
        {{50, 100, 0}, {1, 0, 0}},
        {{50, 0, 100}, {0, 0, -1}},
        {{62.5, 12, -30}, {0.12, 0.125, 0.3}},
        {{30, -8, 14}, {-0.08, -0.2, -0.14}},
    };
    std::ostringstream input;
    for (const auto& c : cases) input << c.lab[0] << " " << c.lab[1] << " " << c.lab[2] << "\n";
    // One Lab triple per line goes in and one row per triple comes back, in 0 to 255 units, which
    // is why the rows are divided by 255 below.
    const auto rows = palomir::testing::transiccRows({"-i*Lab", "-o*sRGB", "-n", "-v0"}, input.str());
    ASSERT_EQ(rows.size(), cases.size()) << "transicc (liblcms2-utils) gave nothing";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto node = ProfileCreationViewController::makeLabSphereNode(cases[i].lab);
        ASSERT_TRUE(node);
        EXPECT_NEAR(node->position().x, cases[i].position.x, 1e-12);
        EXPECT_NEAR(node->position().y, cases[i].position.y, 1e-12);
        EXPECT_NEAR(node->position().z, cases[i].position.z, 1e-12);
        ASSERT_TRUE(node->sphere());
        EXPECT_EQ(node->sphere()->radius, 0.01);
        const SceneColor& colour = node->sphere()->color;
        const bool inGamut =
            std::min({colour.r, colour.g, colour.b}) >= 0 && std::max({colour.r, colour.g, colour.b}) <= 1;
        if (!inGamut) continue;  // transicc clamps; the node keeps the unclamped colour
        EXPECT_NEAR(colour.r, rows[i][0] / 255, 2e-3);
        EXPECT_NEAR(colour.g, rows[i][1] / 255, 2e-3);
        EXPECT_NEAR(colour.b, rows[i][2] / 255, 2e-3);
    }
    // A list of two values yields no node, the case the plotting loops guard against with their
    // null check.
    EXPECT_FALSE(ProfileCreationViewController::makeLabSphereNode({50, 0}));
}

// The whole list of names is compared, so an added, missing or reordered group fails the test.
TEST_F(ProfileCreationTest, GroupsSitUnderTheSceneRootInOrder) {
    std::vector<std::string> names;
    for (const auto& child : window->lab3DView->scene()->rootNode()->childNodes()) names.push_back(child->name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"EmbeddedNodes", "MeasuredNodes", "InterpolatedNodes", "Page2MeasuredNodes",
                                        "Page2InterpolatedNodes", "LabNodes", "DenseLabNodes"}));
}

TEST_F(ProfileCreationTest, FinishedBuildShowsEveryFourthDenseNodeAndTheCheckedRamps) {
    window->graphDenseLabNodes(true);
    EXPECT_EQ(window->status(), "Load measurements first to build predictor");

    openProfile(files().fourComponentV1);
    window->graphKCCheckbox->setChecked(false);
    window->graphKYCheckbox->setChecked(false);
    // Two boxes remain checked, K and KM, and each contributes 21 embedded samples.
    EXPECT_EQ(window->embeddedNodes->childNodes().size(), 2u * 21u);
    loadPage1(files().fourComponentPage1);
    settle();
    ASSERT_TRUE(session().predictor());
    EXPECT_EQ(window->labNodes->childNodes().size(), 102u);  // 51 predictions for each of K and KM

    // Adding 3 before dividing rounds up, as the stride starts at node 0: 10 nodes give 13 / 4 =
    // 3.
    const std::size_t dense = (session().predictor()->allLabNodes().size() + 3) / 4;
    // The dense nodes were plotted by the finished build, not by the checkbox, which is still off.
    EXPECT_FALSE(window->denseLabNodesCheckbox->isChecked());
    EXPECT_EQ(window->denseLabNodes->childNodes().size(), dense);
    // With a stride of 4, source node 4 becomes the second sphere in the group.
    const auto& first = session().predictor()->allLabNodes()[4].lab;
    EXPECT_NEAR(window->denseLabNodes->childNodes()[1]->position().y, first.L / 100 - 0.5, 1e-12);
    // The box is already off, so it must go on first: setting an unchanged state sends no signal
    // and would leave the spheres in place.
    window->denseLabNodesCheckbox->setChecked(true);
    window->denseLabNodesCheckbox->setChecked(false);
    EXPECT_TRUE(window->denseLabNodes->childNodes().empty());
    window->denseLabNodesCheckbox->setChecked(true);
    EXPECT_EQ(window->denseLabNodes->childNodes().size(), dense);

    // A mixed (partly checked) box counts as off.
    window->graphKMCheckbox->setTristate(true);
    window->graphKMCheckbox->setCheckState(Qt::PartiallyChecked);
    // Only K still counts as on, leaving its 51 predictions.
    EXPECT_EQ(window->labNodes->childNodes().size(), 51u);
    window->graphKCheckbox->setChecked(false);
    EXPECT_TRUE(window->labNodes->childNodes().empty());
    EXPECT_TRUE(window->embeddedNodes->childNodes().empty());
    EXPECT_TRUE(window->measuredNodes->childNodes().empty());
}

TEST_F(ProfileCreationTest, SlidersScaleAndFadeTheSpheresThatExist) {
    openProfile(files().fourComponentV1);
    window->pointSizeSliderDidChange(1.2345);
    window->opacitySliderDidChange(0.25);
    EXPECT_EQ(window->pointSizeLabelOutlet->text(), "1.23");
    // The readout keeps one decimal and takes the tie 0.25 up to 0.3, while the opacity applied to
    // the sphere stays 0.25.
    EXPECT_EQ(window->opacityOutlet->text(), "0.3");
    const auto& sphere = window->embeddedNodes->childNodes().front();
    // The scale passes through float, so the expected value is the rounded one and the comparison
    // can be exact.
    EXPECT_EQ(sphere->scale().x, static_cast<double>(1.2345f));
    EXPECT_EQ(sphere->scale().z, static_cast<double>(1.2345f));
    EXPECT_EQ(sphere->opacity(), 0.25);

    loadPage1(files().fourComponentPage1);
    settle();
    // Loading page 1 replots these groups with new spheres, which start at scale 1 and opacity 1
    // whatever the sliders were last given.
    for (const auto* group : {window->embeddedNodes.get(), window->labNodes.get(), window->denseLabNodes.get()}) {
        ASSERT_FALSE(group->childNodes().empty()) << group->name();
        EXPECT_EQ(group->childNodes().front()->scale(), (SceneVector{1, 1, 1})) << group->name();
        EXPECT_EQ(group->childNodes().front()->opacity(), 1) << group->name();
    }
}

}  // namespace
}  // namespace palomir::predictor_ui_testing
