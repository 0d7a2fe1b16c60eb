/*
 * Checks the sphere built from a Lab value and the panel that shows such spheres, reading node
 * properties instead of rendered pixels. Names and data arrive before or after showWindow(), and
 * the window may have no scene or never be built. The data arrays are plain vectors, so assigning
 * them triggers nothing by itself; once the window is loaded, the tests follow an assignment with
 * the matching rebuild call. Check boxes and sliders are then driven through their widgets, and
 * the effect is read from the children of the measured and target groups.
 */
#include "views/panels/lab3d_panel_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include "platform/ui/screen_window.h"
#include "views/graphs/lab_display_color.h"
#include "views/panels/lab_sphere_node.h"

namespace palomir {
namespace {

// Values darken by 4 in L: ramp(3, 0) gives L 95, 91 and 87. The fixed b of -2 keeps every value
// away from (0, 0, 0), which the target group drops, so sphere counts below are plain sums of ramp
// lengths.
std::vector<CIELab> ramp(int count, double a) {
    std::vector<CIELab> values;
    for (int i = 0; i < count; ++i) values.emplace_back(95 - 4 * i, a, -2);
    return values;
}

std::vector<double> opacities(const SceneNode& group) {
    std::vector<double> values;
    for (const auto& node : group.childNodes()) values.push_back(node->opacity());
    return values;
}

TEST(LabSphereNode, PlacesAndColoursTheLabValue) {
    struct Case {
        CIELab lab;
        SceneVector position;
    };
    // These pin the axis mapping: a goes to x, L to y shifted down by 0.5, and b to z with its
    // sign turned, so (100, 100, -100) lands at (1, 0.5, 1).
    const Case cases[] = {
        {{50, 0, 0}, {0, 0, 0}}, {{100, 100, -100}, {1, 0.5, 1}}, {{0, -50, 25}, {-0.5, -0.5, -0.25}}};
    for (const Case& c : cases) {
        const auto node = makeLabNode(c.lab);
        EXPECT_EQ(node->position(), c.position);
        ASSERT_TRUE(node->sphere());
        EXPECT_EQ(node->sphere()->radius, 0.01);
        EXPECT_EQ(node->scale(), (SceneVector{1, 1, 1}));
        EXPECT_EQ(node->opacity(), 1);
        EXPECT_TRUE(node->castsShadow());
        // The node keeps its colour unclamped, so the channels are clamped here before the
        // comparison with the display colour; rgb() then compares them as 8-bit values.
        const SceneColor c1 = node->sphere()->color;
        const QColor shown = QColor::fromRgbF(float(std::clamp(c1.r, 0.0, 1.0)), float(std::clamp(c1.g, 0.0, 1.0)),
                                              float(std::clamp(c1.b, 0.0, 1.0)));
        EXPECT_EQ(shown.rgb(), labDisplayColor(c.lab, 1).rgb());
    }
    // Out of gamut: the node keeps what sRGB cannot show.
    const auto vivid = makeLabNode(CIELab(60, 90, 60));
    EXPECT_GT(vivid->sphere()->color.r, 1);
    EXPECT_EQ(makeLabNode(std::vector<double>{50, 0}), nullptr);
    EXPECT_EQ(makeLabNode(std::vector<double>{50, 0, 0})->position(), (SceneVector{0, 0, 0}));
}

TEST(Lab3DPanelController, AppliesNamesAndDataThatArrivedBeforeTheWindow) {
    Lab3DPanelController panel;
    panel.setComponentNames({"K", "KC"});
    EXPECT_EQ(panel.componentCount, 2);
    panel.measuredLabArrays = {ramp(3, 0), ramp(4, 5)};
    panel.targetLabArrays = {{{0, 0, 0}, {0, 0, 0.001}, {40, 1, 1}}};
    EXPECT_FALSE(panel.isWindowLoaded());
    EXPECT_FALSE(panel.sceneIsReady);

    panel.showWindow();
    ASSERT_TRUE(panel.isWindowLoaded());
    EXPECT_TRUE(panel.sceneIsReady);
    EXPECT_FALSE(panel.pendingComponentNames);
    ScreenWindow* window = panel.window();
    EXPECT_EQ(window->windowTitle(), "3-D Lab View");
    EXPECT_EQ(window->findChild<PointSceneView*>("lab3DView"), panel.lab3DView);
    EXPECT_EQ(window->findChild<QSlider*>("pointSizeSlider"), panel.pointSizeSlider);
    EXPECT_EQ(window->findChild<QSlider*>("opacitySlider"), panel.opacitySlider);
    EXPECT_EQ(window->findChild<QCheckBox*>("showCurve1Checkbox"), panel.showCurve1Checkbox);
    EXPECT_EQ(window->findChild<QCheckBox*>("showCurve4Checkbox"), panel.showCurve4Checkbox);
    EXPECT_EQ(window->findChild<QCheckBox*>("showTargetCheckbox"), panel.showTargetCheckbox);
    EXPECT_EQ(panel.pointSizeSlider->minimum(), 25);
    EXPECT_EQ(panel.pointSizeSlider->maximum(), 400);
    EXPECT_EQ(panel.pointSizeSlider->value(), 100);

    EXPECT_EQ(panel.showCurve1Checkbox->text(), "K");
    EXPECT_EQ(panel.showCurve2Checkbox->text(), "KC");
    EXPECT_TRUE(panel.showCurve2Checkbox->isChecked());
    // isVisibleTo() asks whether the box would show along with the window, which tells a box
    // hidden for lack of a name from one that is merely not on screen.
    EXPECT_TRUE(panel.showCurve2Checkbox->isVisibleTo(window));
    EXPECT_FALSE(panel.showCurve3Checkbox->isVisibleTo(window));
    EXPECT_FALSE(panel.showCurve4Checkbox->isChecked());

    const auto& root = panel.lab3DView->scene()->rootNode();
    ASSERT_EQ(root->childNodes().size(), 2u);
    EXPECT_EQ(root->childNode("MeasuredNodes"), panel.measuredNodes);
    EXPECT_EQ(root->childNode("TargetNodes"), panel.targetNodes);
    EXPECT_EQ(panel.measuredNodes->childNodes().size(), 7u);
    // The exact (0, 0, 0) is no target; (0, 0, 0.001) is one.
    ASSERT_EQ(panel.targetNodes->childNodes().size(), 2u);
    // L 0 and b 0.001 give y = 0 / 100 - 0.5 and z = -0.001 / 100. Targets start larger and
    // fainter than measured spheres, at scale 1.5 and opacity 0.6.
    EXPECT_EQ(panel.targetNodes->childNodes()[0]->position(), (SceneVector{0, -0.5, -0.00001}));
    EXPECT_EQ(panel.targetNodes->childNodes()[0]->opacity(), 0.6);
    EXPECT_EQ(panel.targetNodes->childNodes()[0]->scale(), (SceneVector{1.5, 1.5, 1.5}));
    EXPECT_TRUE(panel.lab3DView->allowsCameraControl());

    // Closing only hides; a second show reuses the window.
    panel.close();
    EXPECT_FALSE(window->isVisible());
    panel.showWindow();
    EXPECT_EQ(panel.window(), window);
    EXPECT_TRUE(window->isVisible());
    panel.setComponentNames({"A", "B", "C"});
    EXPECT_EQ(panel.showCurve3Checkbox->text(), "C");
    EXPECT_TRUE(panel.showCurve3Checkbox->isVisibleTo(window));
}

TEST(Lab3DPanelController, TogglesAndSlidersActOnTheSpheres) {
    Lab3DPanelController panel;
    panel.showWindow();
    panel.setComponentNames({"K", "KC", "KM", "KY"});
    panel.measuredLabArrays = {ramp(2, 0), ramp(3, 1), ramp(4, 2), ramp(5, 3), ramp(6, 4)};
    panel.rebuildMeasuredNodes();
    panel.targetLabArrays = {ramp(2, 0), ramp(1, 0)};
    panel.rebuildTargetNodes();
    EXPECT_EQ(panel.measuredNodes->childNodes().size(), 20u);  // the fifth curve has no box and shows

    // Curve 2 holds 3 of the 2 + 3 + 4 + 5 + 6 = 20 spheres, so hiding it leaves 17 and showing it
    // again restores 20.
    panel.showCurve2Checkbox->click();
    EXPECT_EQ(panel.measuredNodes->childNodes().size(), 17u);
    panel.showCurve2Checkbox->click();
    EXPECT_EQ(panel.measuredNodes->childNodes().size(), 20u);

    auto* opacityValue = panel.window()->findChild<QLabel*>("opacityValueLabel");
    auto* pointSizeValue = panel.window()->findChild<QLabel*>("pointSizeValueLabel");
    ASSERT_TRUE(opacityValue && pointSizeValue);
    EXPECT_EQ(opacityValue->text(), "1.0");
    EXPECT_EQ(pointSizeValue->text(), "1.00");
    panel.opacitySlider->setValue(50);
    EXPECT_EQ(opacityValue->text(), "0.5");
    EXPECT_EQ(opacities(*panel.measuredNodes), std::vector<double>(20, 0.5));
    // The slider scales the targets' own 0.6. Halving a double loses nothing, so the result equals
    // the literal 0.3 exactly.
    EXPECT_EQ(opacities(*panel.targetNodes), std::vector<double>(3, 0.3));
    panel.pointSizeSlider->setValue(200);
    EXPECT_EQ(pointSizeValue->text(), "2.00");
    EXPECT_EQ(panel.measuredNodes->childNodes()[0]->scale(), (SceneVector{2, 2, 2}));
    // Targets grow less steeply: at 2.00 the measured scale goes from 1 to 2, the target scale
    // from 1.5 to 2.25.
    EXPECT_EQ(panel.targetNodes->childNodes()[0]->scale(), (SceneVector{2.25, 2.25, 2.25}));

    // A rebuild starts from the default look.
    panel.showCurve1Checkbox->click();
    // 20 - 2 spheres remain, and the half opacity set above is not carried over to them.
    EXPECT_EQ(opacities(*panel.measuredNodes), std::vector<double>(18, 1));
    panel.showTargetCheckbox->click();
    EXPECT_TRUE(panel.targetNodes->childNodes().empty());
    panel.showTargetCheckbox->click();
    EXPECT_EQ(opacities(*panel.targetNodes), std::vector<double>(3, 0.6));
}

TEST(Lab3DPanelController, WorksOnWithoutAScene) {
    Lab3DPanelController panel;
    panel.sceneProvider = [] { return std::shared_ptr<PointScene>(); };
    panel.measuredLabArrays = {ramp(3, 0)};
    panel.showWindow();
    EXPECT_TRUE(panel.sceneIsReady);
    EXPECT_FALSE(panel.lab3DView->scene());
    EXPECT_EQ(panel.measuredNodes->childNodes().size(), 3u);
    // With no scene root to hang from, the group has no parent but is filled all the same.
    EXPECT_EQ(panel.measuredNodes->parent(), nullptr);

    // Without the window nothing is drawn, and the groups still fill.
    Lab3DPanelController unloaded;
    unloaded.windowDidLoad();
    unloaded.targetLabArrays = {ramp(2, 0)};
    unloaded.rebuildTargetNodes();
    EXPECT_EQ(unloaded.targetNodes->childNodes().size(), 2u);
}

}  // namespace
}  // namespace palomir
