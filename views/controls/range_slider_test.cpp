/*
 * Checks the slider's geometry, mouse handling, snapping, notifications and drawing, starting from
 * a view 200 points wide and 20 high. The Slider fixture logs observer calls as text and counts
 * onControlChanged, so a test can compare the exact sequence a store causes. The mouse tests call
 * mouseDown and mouseDragged directly with y-up points, without Qt events; the drawing test counts
 * pixels in a rendered image.
 */
#include "views/controls/range_slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "views/test_support/rendered_image.h"

namespace palomir {
namespace {

// 200 × 20 points with square knobs (the quad tools' setting).
struct Slider {
    RangeSlider view;
    std::vector<std::string> events;
    int controlChanges = 0;
    // Both callbacks capture this, so a Slider must stay where it was built and not be copied.
    Slider() {
        view.resize(200, 20);
        view.onControlChanged = [this](RangeSlider&) { ++controlChanges; };
        view.addSelectionObserver([this](SelectionKey key, ObservationPhase phase) {
            // Indexed by the key's value, so the names must keep the order of SelectionKey.
            const char* names[] = {"start", "end", "length"};
            events.push_back(std::string(phase == ObservationPhase::willChange ? "will " : "did ") + names[int(key)]);
        });
    }
    double start() const { return view.selection().start; }
    double end() const { return view.selection().end; }
};

TEST(RangeSlider, KnobFramesFollowTheFloorsAndClamps) {
    Slider s;
    EXPECT_EQ(s.view.startKnobFrame(), QRectF(0.5, 1.5, 3, 17));
    // Centred on 200 the knob would start at 198.25; the clamp brings it to 200 − 3.5 = 196.5, and
    // floor plus a half gives 196.5 again.
    EXPECT_EQ(s.view.endKnobFrame(), QRectF(196.5, 1.5, 3, 17));
    s.view.setSelection({0.5, 0.5});
    EXPECT_EQ(s.view.startKnobFrame(), QRectF(98.5, 1.5, 3, 17));

    // The track: barH = round(17 × 2/3) = 11, at floor(9 / 2) + 0.5.
    EXPECT_EQ(s.view.trackPath().boundingRect(), QRectF(0.5, 4.5, 200, 11));

    // A circular knob is H − 3 wide; in a view narrower than a knob the two knobs clamp in
    // opposite orders.
    s.view.setKnobStyle(RangeSliderKnobStyle::circular);
    s.view.setSelection({0, 1});
    // The clamp gives 200 − 17 = 183, and the half point is added to it.
    EXPECT_EQ(s.view.endKnobFrame(), QRectF(183.5, 1.5, 17, 17));
    s.view.resize(10, 20);
    EXPECT_EQ(s.view.startKnobFrame().x(), -6.5);  // min(max(x, 0), 10 − 17)
    EXPECT_EQ(s.view.endKnobFrame().x(), 0.5);     // max(min(x, 10 − 17), 0)
}

TEST(RangeSlider, MouseChoosesAndMovesKnobs) {
    Slider s;
    // Inside a knob: chosen, nothing moves.
    s.view.mouseDown({197, 10});
    EXPECT_EQ(s.view.currentSliderDragging, DraggedSlider::end);
    EXPECT_EQ(s.controlChanges, 0);
    s.view.mouseDown({1, 10});
    EXPECT_EQ(s.view.currentSliderDragging, DraggedSlider::start);
    EXPECT_EQ(s.controlChanges, 0);

    // Exactly midway between the knob centres (2 and 198): the end knob moves there.
    s.view.mouseDown({100, 10});
    // Both distances are 98, and only a strictly smaller one chooses the start knob.
    EXPECT_EQ(s.view.currentSliderDragging, DraggedSlider::end);
    EXPECT_EQ(s.start(), 0);
    EXPECT_EQ(s.end(), 0.5);

    // Dragging the end knob past the start knob takes it along.
    s.view.setSelection({0.4, 0.8});
    // The end knob now covers 158.5 to 161.5, so this press lands on the bar. End is nearer and
    // jumps to 0.995 before the drag begins.
    s.view.mouseDown({199, 10});
    s.view.mouseDragged({60, 10});
    EXPECT_EQ(s.start(), 0.3);
    EXPECT_EQ(s.end(), 0.3);
    // Beyond the view: 0 and 1.
    s.view.mouseDragged({-50, 10});
    // −50 / 200 is −0.25, clamped to 0; start is taken along from 0.3.
    EXPECT_EQ(s.end(), 0);
    s.view.currentSliderDragging = DraggedSlider::start;
    s.view.mouseDragged({500, 10});
    // 500 / 200 is 2.5, clamped to 1, and end is pushed up from 0.
    EXPECT_EQ(s.start(), 1);
    EXPECT_EQ(s.end(), 1);
}

TEST(RangeSlider, SnapsToIntegerStepsAndSurvivesAnEmptyRange) {
    Slider s;
    s.view.snapsToIntegers = true;
    s.view.setMaxValue(255);
    s.view.currentSliderDragging = DraggedSlider::end;
    // One step is 200 / 255, about 0.78 points, so strides of 0.7 keep landing between steps and
    // make the rounding work.
    for (double x = 0; x <= 200; x += 0.7) {
        s.view.mouseDragged({x, 10});
        const double steps = s.end() * 255;
        ASSERT_NEAR(steps, std::round(steps), 1e-9) << x;
    }
    // The range is now 0 to 0. Dividing by it would give NaN, so the plain fraction 37 / 200 is
    // expected.
    s.view.setMaxValue(0);
    s.view.mouseDragged({37, 10});
    EXPECT_TRUE(std::isfinite(s.end()));
    EXPECT_DOUBLE_EQ(s.end(), 37.0 / 200);
}

TEST(RangeSlider, IgnoresTrackClicksWhenToldAndTheMouseWhenDisabled) {
    Slider s;
    s.view.allowClicksOnBarToMoveSliders = false;
    s.view.mouseDown({100, 10});
    // The press missed both knobs, so no knob is chosen and the next drag has nothing to move.
    EXPECT_FALSE(s.view.currentSliderDragging);
    s.view.mouseDragged({50, 10});
    EXPECT_EQ(s.start(), 0);
    EXPECT_EQ(s.end(), 1);

    s.view.allowClicksOnBarToMoveSliders = true;
    s.view.enabled = false;
    s.view.mouseDown({100, 10});
    EXPECT_FALSE(s.view.currentSliderDragging);
    // A knob is set by hand so that only the enabled check in mouseDragged can stop the move.
    s.view.currentSliderDragging = DraggedSlider::end;
    s.view.mouseDragged({50, 10});
    EXPECT_EQ(s.end(), 1);
    EXPECT_EQ(s.controlChanges, 0);
}

TEST(RangeSlider, StoresNotifyOnlyTheChangedKeysInOrder) {
    Slider s;
    s.view.setSelection({0.25, 1});
    EXPECT_EQ(s.events, (std::vector<std::string>{"will start", "will length", "did start", "did length"}));
    EXPECT_EQ(s.controlChanges, 1);

    // The observers run around the store: at "will" the old value is still there.
    std::vector<double> seen;
    s.view.addSelectionObserver([&](SelectionKey, ObservationPhase) { seen.push_back(s.start()); });
    s.events.clear();
    // The length stays 0.75, so its key is not told. These values are exact in binary, which makes
    // the subtraction exact too. The end of 1.25 shows that a store from code is not clamped.
    s.view.setSelection({0.5, 1.25});
    EXPECT_EQ(s.events, (std::vector<std::string>{"will start", "will end", "did start", "did end"}));
    // One call for each of the two changed keys, first before the store and then after it.
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.25, 0.5, 0.5}));
    EXPECT_EQ(s.controlChanges, 2);

    s.events.clear();
    s.view.setSelection({0.5, 1.25});
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.controlChanges, 2);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN start makes the length NaN as well, so both keys count as changed.
    s.view.setSelection({nan, 1.25});
    EXPECT_EQ(s.events, (std::vector<std::string>{"will start", "will length", "did start", "did length"}));
    EXPECT_EQ(s.controlChanges, 3);
    s.view.setSelection({nan, 1.25});  // NaN never equals itself
    EXPECT_EQ(s.controlChanges, 4);
}

TEST(RangeSlider, ReversedSelectionDrawsNoFill) {
    auto blueFillPixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Greys have equal red and blue, so the track and the knobs do not count; only the
                // aqua selection does.
                if (c.alpha() > 128 && c.blue() > c.red() + 60) ++count;
            }
        return count;
    };
    Slider s;
    s.view.colorStyle = RangeSliderColorStyle::aqua;
    s.view.setSelection({0.2, 0.8});
    // The fill covers about 120 × 11 = 1320 points, so 500 leaves room for the knobs and soft
    // edges.
    EXPECT_GT(blueFillPixels(testing::renderedImage(s.view)), 500);
    s.view.setSelection({0.8, 0.2});
    // The width is floor(−0.6 × 200), which is below zero, so paintEvent skips both fill and
    // stroke.
    EXPECT_EQ(blueFillPixels(testing::renderedImage(s.view)), 0);
}

}  // namespace
}  // namespace palomir
