/*
 * Checks the strip of Lab patches and the ink panel that shows two of them. Picks are driven by
 * calling the strip's mouse methods with y-up points, and painted pixels are compared with colours
 * computed by Little CMS. The panel is fed through direct calls and through notifications, then
 * through both orders in which it and its window can be destroyed.
 */
#include "views/panels/color_sample_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <sstream>

#include "platform/foundation/notification_center.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/screen_window.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/test_support/rendered_image.h"

namespace palomir {
namespace {

// Keeps every index in order, so a pick that should not have happened is as visible as a missing
// one.
struct RecordingDelegate : ColorSampleViewDelegate {
    std::vector<int> picks;
    void didSelectColorSample(ColorSampleView&, int patchIndex) override { picks.push_back(patchIndex); }
};

// Spaces L evenly with both ends included, so n must be at least 2; n = 1 would divide zero by
// zero. The a and b values move by one per step, which makes each patch recognisable: in ramp(21,
// 95, 5), index 10 is (50, 10.52, -11.2).
std::vector<CIELab> ramp(int n, double from, double to) {
    std::vector<CIELab> values;
    for (int i = 0; i < n; ++i) values.emplace_back(from + (to - from) * i / (n - 1), 0.52 + i, -1.2 - i);
    return values;
}

QImage render(QWidget& view) { return testing::renderedImage(view); }

// 210 × 40 points, 21 patches of 10.
struct Strip {
    ColorSampleView view;
    RecordingDelegate delegate;
    // The render at the end is needed for the picks: painting sets patchWidth to 210 / 21 = 10,
    // and without it the initial 20 would select the wrong patches.
    Strip() {
        view.resize(210, 40);
        view.colorSamples = ramp(21, 95, 5);
        view.colorSamples[1] = CIELab(52.31, 0.52, -1.2);
        view.delegate = &delegate;
        render(view);
    }
    int labelRight() const { return view.label->x() + view.label->width(); }
};

TEST(ColorSampleView, PicksPatchesAndShowsTheirValues) {
    Strip s;
    // x = 10 is exactly on a boundary and belongs to the patch on its right, since 10 / 10 = 1.
    // That sample was replaced with values that show rounding to two decimals, -1.2 becoming
    // "-1.20".
    s.view.mouseDown({10, 20});
    EXPECT_EQ(s.view.label->text(), QStringLiteral("L: 52.31, a: 0.52, b: -1.20"));
    EXPECT_FALSE(s.view.label->isHidden());
    EXPECT_EQ(s.view.label->x(), 10);
    EXPECT_EQ(s.view.label->y() + s.view.label->height(), 40 - 20);  // lower-left at the y-up pointer
    // -5 / 10 truncates to 0 and picks the first patch, while 215 / 10 truncates to 21, one past
    // the last index, and reports nothing.
    s.view.mouseDown({-5, 20});
    s.view.mouseDown({215, 20});
    EXPECT_EQ(s.delegate.picks, (std::vector<int>{1, 0}));

    // Past the middle at 105 the label's right edge meets the pointer.
    s.view.mouseDown({150, 10});
    EXPECT_EQ(s.labelRight(), 150);
    s.delegate.picks.clear();

    s.view.mouseDown({10, 20});
    const QPoint start = s.view.label->pos();
    // The drag crosses patches 4, 7 and 10. It ends at 100, still left of the middle, so the
    // label's left edge follows the pointer.
    for (double x : {40.0, 70.0, 100.0}) s.view.mouseDragged({x, 20});
    EXPECT_NE(s.view.label->pos(), start);
    EXPECT_EQ(s.view.label->x(), 100);
    EXPECT_EQ(s.view.label->text().toStdString(), "L: 50.00, a: 10.52, b: -11.20");
    EXPECT_EQ(s.delegate.picks, (std::vector<int>{1, 4, 7, 10}));
    s.view.mouseUp({100, 20});
    EXPECT_TRUE(s.view.label->isHidden());
}

TEST(ColorSampleView, PaintsPatchesAsLittleCmsRendersThem) {
    Strip s;
    const QImage image = render(s.view);
    std::ostringstream input;
    for (const CIELab& lab : s.view.colorSamples) input << lab.L << " " << lab.a << " " << lab.b << "\n";
    // The tool receives one line per patch and returns one row of sRGB values for each, a
    // reference that does not depend on the view's own conversion.
    const auto rows = testing::transiccRows({"-i*Lab", "-o*sRGB", "-n", "-v0"}, input.str());
    ASSERT_EQ(rows.size(), 21u) << "transicc (liblcms2-utils) gave nothing";
    for (int i = 0; i < 21; ++i) {
        // Samples the centre of each patch, away from the edges where outlines of neighbours
        // overlap. The tolerance of 1 allows for rounding.
        const QColor c = image.pixel(10 * i + 5, 20);
        EXPECT_NEAR(c.red(), rows[i][0], 1) << i;
        EXPECT_NEAR(c.green(), rows[i][1], 1) << i;
        EXPECT_NEAR(c.blue(), rows[i][2], 1) << i;
    }
}

std::vector<double> lightness(const ColorSampleView* view) {
    std::vector<double> values;
    for (const CIELab& lab : view->colorSamples) values.push_back(lab.L);
    return values;
}

TEST(InkSampleViewPanelController, ShowsRampsFromCallsAndNotifications) {
    auto panel = std::make_unique<InkSampleViewPanelController>();
    ASSERT_NE(panel->window()->findChild<ColorSampleView*>("orginalSampleView"), nullptr);
    ASSERT_NE(panel->window()->findChild<ColorSampleView*>("correctedSampleView"), nullptr);
    EXPECT_EQ(panel->window()->windowTitle(), QStringLiteral("Ink Samples"));
    EXPECT_FALSE(panel->isVisible());
    // The panel must already show the default ramp in both strips before anything has been sent to
    // it.
    const std::vector<double> defaults = lightness(panel->orginalSampleView);
    ASSERT_EQ(defaults.size(), 21u);
    EXPECT_EQ(defaults[1], 95.9);
    EXPECT_EQ(lightness(panel->correctedSampleView), defaults);

    // An empty second ramp falls back to the default on its own, without affecting the first.
    panel->updateColorRamps({ramp(11, 90, 10), {}});
    EXPECT_EQ(panel->orginalSampleView->colorSamples, ramp(11, 90, 10));
    EXPECT_EQ(lightness(panel->correctedSampleView), defaults);
    // This ramp runs from 5 up to 95, so the corrected strip shows it turned round, from light to
    // dark.
    panel->updateColorRamps({{}, ramp(5, 5, 95)});
    EXPECT_EQ(lightness(panel->orginalSampleView), defaults);
    EXPECT_EQ(lightness(panel->correctedSampleView), (std::vector<double>{95, 72.5, 50, 27.5, 5}));
    panel->updateColorRamps({});
    EXPECT_EQ(lightness(panel->correctedSampleView), defaults);

    const std::string name = "com.Quillmoor.updatedColorInkArrays";
    NotificationCenter::shared().post(name, std::vector<std::vector<CIELab>>{ramp(3, 80, 20), ramp(3, 70, 30)});
    EXPECT_EQ(lightness(panel->orginalSampleView), (std::vector<double>{80, 50, 20}));
    EXPECT_EQ(lightness(panel->correctedSampleView), (std::vector<double>{70, 50, 30}));
    // The payload is a single ramp, not a list of ramps, so the panel ignores it and keeps the
    // previous colours.
    NotificationCenter::shared().post(name, ramp(4, 90, 60));
    EXPECT_EQ(lightness(panel->orginalSampleView), (std::vector<double>{80, 50, 20}));

    panel->showWindow();
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    // The post that follows would call into a destroyed panel if its observation outlived it.
    panel.reset();
    NotificationCenter::shared().post(name, std::vector<std::vector<CIELab>>{ramp(3, 80, 20)});

    // A window deleted before its controller (closing down every window) is not deleted twice.
    auto early = std::make_unique<InkSampleViewPanelController>();
    delete early->window();
    EXPECT_FALSE(early->isVisible());
    NotificationCenter::shared().post(name, std::vector<std::vector<CIELab>>{ramp(3, 80, 20)});  // reaches no view
    early.reset();
}

}  // namespace
}  // namespace palomir
