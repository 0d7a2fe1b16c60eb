/*
 * Checks the slider's arithmetic and its reports mostly by calling its mouse and key methods
 * directly, at positions computed from level values. A small harness fixes the size and records
 * the preview and cause seen in each onChange call, so tests can compare how many reports came and
 * what they held. The last two tests go further: one reads a rendered pixel, the other sends key
 * events through a shown window to prove that the key watch comes and goes.
 */
#include "views/controls/levels_slider.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

namespace palomir {
namespace {

using Kind = LevelsThresholdPreview::Kind;

// 22 points high: knob radius 9, the track from x = 9, 200 points wide.
struct Levels {
    // The callback holds `this`, so the harness must stay where it was built.
    LevelsSlider view;
    std::vector<std::optional<LevelsThresholdPreview>> calls;
    std::vector<ControlChangeCause> causes;
    Levels() {
        view.resize(218, 22);
        view.onChange = [this](LevelsSlider& s) {
            // Copied during the call, because the slider changes or clears its preview afterwards.
            calls.push_back(s.thresholdPreview);
            causes.push_back(s.changeCause());
        };
    }
    // The inverse of the slider's own mapping: at(0.5) is x = 109. The y value is the middle of
    // the height; picking a handle uses x alone.
    static QPointF at(double value) { return {9 + value * 200, 11}; }
};

TEST(LevelsSlider, PicksTheNearestHandleWithinReach) {
    struct Case {
        double black, white, gamma, x;
        std::optional<LevelsSlider::Handle> handle;
    };
    using H = LevelsSlider::Handle;
    // A black point of 0.5 lies at x = 109. The reach is the radius 9 plus 8, so 17 points still
    // hit and 17.5 miss.
    const Case cases[] = {
        {0, 1, 1, 9 + 100, H::gamma},         // the middle of the track at gamma 1
        {0.5, 1, 1, 9 + 100 + 17, H::black},  // 17 points right of the black point
        {0.5, 1, 1, 9 + 100 - 17, H::black},
        {0.5, 1, 1, 9 + 100 - 17.5, std::nullopt},
        // Ties: black before the midtone, the midtone before white.
        {0.5, 0.52, 1, 9 + 101, H::black},  // black at 109, midtone at 111
        {0.4, 0.6, 1, 9 + 110, H::gamma},   // midtone at 109, white at 129
        {0.4, 0.6, 1, 9 + 111, H::white},
    };
    for (const Case& c : cases) {
        Levels l;
        l.view.setLevels(c.black, c.white, c.gamma);
        EXPECT_EQ(l.view.handleAt(c.x), c.handle) << c.black << " " << c.white << " " << c.x;
    }
}

TEST(LevelsSlider, ClampsTheLevels) {
    Levels l;
    l.view.setBlack(0.5);
    // Black at 0.5 holds white at 0.5 + 0.02.
    l.view.setWhite(0.01);
    EXPECT_DOUBLE_EQ(l.view.white(), 0.52);
    l.view.setGamma(20);
    EXPECT_EQ(l.view.gamma(), 10);
    // White is kept at 0.5, black drops to 0.5 - 0.02 and gamma rises to its minimum.
    l.view.setLevels(0.9, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(l.view.black(), 0.48);
    EXPECT_DOUBLE_EQ(l.view.white(), 0.5);
    EXPECT_EQ(l.view.gamma(), 0.1);
    // Owners can set levels without getting a change report back.
    EXPECT_TRUE(l.calls.empty());
    EXPECT_EQ(l.view.sizeHint().height(), 22);
    EXPECT_EQ(l.view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(l.view.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

TEST(LevelsSlider, DragsStopAtTheGapAndTurnGammaFromThePosition) {
    Levels l;
    l.view.setLevels(0, 0.6, 1);
    l.view.mouseDown(Levels::at(0));
    l.view.mouseDragged(Levels::at(0.9));
    // White at 0.6 stops black at 0.6 - 0.02, though the pointer went on to 0.9.
    EXPECT_DOUBLE_EQ(l.view.black(), 0.58);
    EXPECT_EQ(l.causes,
              (std::vector<ControlChangeCause>{ControlChangeCause::mouseDown, ControlChangeCause::mouseDragged}));
    l.view.mouseUp(Levels::at(0.9));
    EXPECT_EQ(l.causes.back(), ControlChangeCause::mouseUp);
    // The cause lasts only as long as the report and then falls back.
    EXPECT_EQ(l.view.changeCause(), ControlChangeCause::programmatic);

    l.view.setLevels(0.2, 0.8, 1);
    l.view.mouseDown(Levels::at(0.5));
    ASSERT_EQ(l.view.dragging, LevelsSlider::Handle::gamma);
    l.view.mouseDragged(Levels::at(0.2));
    // The pointer is on the black point, where the fraction is held at 0.001, and -log2(0.001) is
    // 9.966, just short of the maximum of 10.
    EXPECT_NEAR(l.view.gamma(), 9.966, 0.001);
    l.view.mouseDragged(Levels::at(0.8));
    // On the white point the fraction 0.999 would give about 0.0014, so the minimum applies.
    EXPECT_EQ(l.view.gamma(), 0.1);
    l.view.mouseUp(Levels::at(0.8));
}

TEST(LevelsSlider, AltDuringABlackOrWhiteDragAsksForAThresholdPreview) {
    Levels l;
    l.view.setLevels(0.1, 0.9, 1);
    l.view.mouseDown(Levels::at(0.1));
    // The press has already reported once; the counts below start from zero.
    l.calls.clear();
    l.causes.clear();
    l.view.optionKeyChanged(true);
    ASSERT_EQ(l.calls.size(), 1u);
    EXPECT_EQ(l.calls[0], (LevelsThresholdPreview{Kind::blackPoint, l.view.black()}));
    EXPECT_EQ(l.causes[0], ControlChangeCause::modifierKey);
    l.view.optionKeyChanged(true);  // Shift pressed while Alt stays down
    EXPECT_EQ(l.calls.size(), 1u);
    // A drag with Alt still held keeps the preview at the new value.
    l.view.mouseDragged(Levels::at(0.3));
    EXPECT_EQ(l.calls.back(), (LevelsThresholdPreview{Kind::blackPoint, 0.3}));
    l.view.optionKeyChanged(false);
    // One report each for the Alt press, the drag and the Alt release; the mouse-up makes four.
    EXPECT_EQ(l.calls.size(), 3u);
    EXPECT_FALSE(l.calls.back());
    l.view.optionKeyChanged(false);
    EXPECT_EQ(l.calls.size(), 3u);
    l.view.mouseUp(Levels::at(0.3));
    EXPECT_EQ(l.calls.size(), 4u);
    // A mouse-up without a drag calls nothing.
    l.view.mouseUp(Levels::at(0.3));
    EXPECT_EQ(l.calls.size(), 4u);

    // The white point with Alt held from the press.
    l.view.mouseDown(Levels::at(0.9), Qt::AltModifier);
    EXPECT_EQ(l.calls.back(), (LevelsThresholdPreview{Kind::whitePoint, 0.9}));
    l.view.mouseUp(Levels::at(0.9));
    EXPECT_FALSE(l.view.thresholdPreview);
    EXPECT_FALSE(l.calls.back());

    // Alt during a midtone drag changes nothing.
    l.calls.clear();
    l.view.mouseDown(Levels::at(l.view.midtone()));
    ASSERT_EQ(l.view.dragging, LevelsSlider::Handle::gamma);
    // Drops the report made by the press itself, so that only the Alt key could add one.
    l.calls.clear();
    l.view.optionKeyChanged(true);
    EXPECT_TRUE(l.calls.empty());
    // The position does not matter on release, so an empty point will do.
    l.view.mouseUp({});
    EXPECT_EQ(l.calls.size(), 1u);
}

TEST(LevelsSlider, DisabledIgnoresTheMouseAndDrawsAtHalfAlpha) {
    Levels l;
    l.view.enabled = false;
    l.view.mouseDown(Levels::at(0));
    l.view.mouseDragged(Levels::at(0.5));
    EXPECT_FALSE(l.view.dragging);
    EXPECT_EQ(l.view.black(), 0);
    EXPECT_TRUE(l.calls.empty());

    // Inside the black knob, below the track: only the knob's fill is there (no window
    // background under it).
    auto knobAlpha = [&] {
        QImage image(l.view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        l.view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The black knob's centre is (9, 11) with radius 9, so this pixel is 6 below the centre
        // and clear of the outline.
        return image.pixelColor(9, 17).alpha();
    };
    // Half of 255 is about 128. A shadow painted under the knob as well would add to it and give
    // about 143.
    EXPECT_NEAR(knobAlpha(), 128, 1);
    l.view.enabled = true;
    EXPECT_EQ(knobAlpha(), 255);
}

TEST(LevelsSlider, WatchesAltWhileShownAndNoLonger) {
    auto window = std::make_unique<QWidget>();
    window->resize(240, 40);
    auto* slider = new LevelsSlider(window.get());
    slider->setGeometry(0, 0, 218, 22);
    int calls = 0;
    slider->onChange = [&](LevelsSlider&) { ++calls; };
    EXPECT_FALSE(slider->isWatchingModifierKeys());
    window->show();
    EXPECT_TRUE(slider->isWatchingModifierKeys());

    // Key changes are reported only during a drag, so one is started and left open to the end of
    // the test.
    slider->mouseDown(Levels::at(0));
    calls = 0;
    // Sent to the window and not to the slider; it is the application-wide filter that brings it
    // there.
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(slider->thresholdPreview);
    QTest::keyRelease(window.get(), Qt::Key_Alt);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(slider->thresholdPreview);

    window->hide();
    EXPECT_FALSE(slider->isWatchingModifierKeys());
    // The drag is still open, so a monitor left installed would raise the count.
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(calls, 2);

    window->show();
    EXPECT_TRUE(slider->isWatchingModifierKeys());
    // Deleted while shown, so the destructor and not a hide has to take the filter away; the key
    // press after it would otherwise reach a destroyed slider.
    delete slider;
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace palomir
