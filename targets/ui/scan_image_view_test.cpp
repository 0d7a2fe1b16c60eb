/*
 * Checks the fit on plain numbers, then on a live view taken from text to image to another size.
 * The view's own frame must agree with the free function at each size.
 */
#include "targets/ui/scan_image_view.h"

#include <gtest/gtest.h>

#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

TEST(ScanImageViewTest, AspectFitFrameCentresTheImageOnItsLongerFit) {
    struct Case {
        QSizeF bounds, image;
        QRectF frame;
    };
    const Case cases[] = {
        {{400, 300}, {800, 400}, {0, 50, 400, 200}},   // wider than the view: full width
        {{400, 300}, {300, 600}, {125, 0, 150, 300}},  // taller: full height
        {{400, 300}, {40, 30}, {0, 0, 400, 300}},      // same aspect: fills
        {{400, 300}, {0, 30}, {}},                     // no image
    };
    for (const Case& c : cases) EXPECT_EQ(aspectFitFrame(c.bounds, c.image), c.frame) << c.image.width();
}

TEST(ScanImageViewTest, ShowsTextUntilAnImageAndKeepsItsOverlayCovering) {
    ScanImageView view;
    auto* overlay = new QWidget(&view);
    view.resize(400, 300);
    view.show();
    view.setPlaceholderText("Loading scan\u2026");
    EXPECT_FALSE(view.hasImage());
    QImage image(800, 400, QImage::Format_RGBA8888);
    image.fill(Qt::gray);
    view.setImage(image);
    EXPECT_TRUE(view.placeholderText().isEmpty());
    EXPECT_EQ(view.imageFrameInView(), QRectF(0, 50, 400, 200));
    view.resize(500, 200);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 500, 200));
    // The 2:1 image that was limited by width in 400 by 300 is now limited by height: 200 high
    // gives 400 wide, with 50 points free on each side.
    EXPECT_EQ(view.imageFrameInView(), QRectF(50, 0, 400, 200));
}

}  // namespace
}  // namespace palomir
