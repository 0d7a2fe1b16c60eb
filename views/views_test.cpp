/*
 * Tests how pictures are handed to Qt and how the eyedropper shows itself: the image conversion,
 * the badge beside the pointer and the cursor. Conversions are compared pixel by pixel with their
 * source bitmaps, while badge and cursor are checked through their geometry. The widgets need a
 * running application, which the global environment registered below provides before any test
 * starts.
 */
#include <gtest/gtest.h>

#include "platform/graphics/image.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "platform/graphics/image_rendering.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "views/eyedropper_badge_view.h"
#include "views/qimage_conversion.h"

namespace palomir {
namespace {

// One application for the whole program; its German locale shows that readouts keep
// their decimal points.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

Bitmap rgbBitmap(int width, int height) {
    Bitmap b{width, height, static_cast<std::size_t>(width) * 3, BitmapFormat::RGB8, {}};
    b.data.resize(b.bytesPerRow * height);
    // As 251 is prime, the values do not repeat within 251 bytes. The 45 bytes of a 5 × 3 picture
    // are all different, so a swapped channel or a shifted row is noticed.
    for (std::size_t i = 0; i < b.data.size(); ++i) b.data[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return b;
}

TEST(QImageConversion, KeepsPixelsAndChannelLayout) {
    // A row takes 15 bytes, not a multiple of 4, so assuming Qt's usual 4-byte row alignment would
    // skew the rows below the first.
    const Bitmap source = rgbBitmap(5, 3);
    QImage rgb = toQImage(Image::fromBitmap(source));
    ASSERT_EQ(rgb.format(), QImage::Format_RGB888);
    ASSERT_EQ(rgb.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = source.row(y) + x * 3;
            EXPECT_EQ(rgb.pixel(x, y), qRgb(p[0], p[1], p[2])) << x << "," << y;
        }

    Bitmap grey{4, 2, 4, BitmapFormat::Gray8, {0, 64, 128, 255, 1, 2, 3, 4}};
    QImage gray = toQImage(Image::fromBitmap(grey));
    EXPECT_EQ(gray.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(gray.pixel(1, 0)), 64);
    EXPECT_EQ(qGray(gray.pixel(3, 1)), 4);

    // The converted image outlives every handle on the preview, and writing to a copy
    // leaves the shared pixels alone.
    QImage copy = rgb;
    copy.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(source.data[0], source.data[1], source.data[2]));

    Image withAlpha = Image::solid(2, 2, {1.0, 0.0, 0.0, 0.5}, PixelDepth::u8);
    QImage premultiplied = toQImage(withAlpha);
    EXPECT_EQ(premultiplied.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_NEAR(qAlpha(premultiplied.pixel(0, 0)), 128, 1);
    // The stored red is about 128, scaled by the alpha; pixelColor divides the alpha out again,
    // which brings back 255 within rounding.
    EXPECT_NEAR(premultiplied.pixelColor(0, 0).red(), 255, 1);
}

TEST(EyedropperBadgeView, StartsHiddenAndFollowsThePointer) {
    QWidget parent;
    parent.resize(300, 200);
    EyedropperBadgeView badge(&parent);
    EXPECT_TRUE(badge.isHidden());
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents));

    badge.show("L* 50.00\nK 75.0 %", QPointF(20, 30));
    // The parent is never shown, so isVisible() would be false; this asks whether the badge would
    // appear along with it.
    EXPECT_TRUE(badge.isVisibleTo(&parent));
    EXPECT_EQ(badge.text(), "L* 50.00\nK 75.0 %");
    const QLabel* label = badge.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font().pointSizeF(), 11);
    // The label has 6 pixels of padding on each side, 12 in each direction.
    EXPECT_EQ(badge.size(), label->size() + QSize(12, 12));
    EXPECT_EQ(label->pos(), QPoint(6, 6));
    EXPECT_GT(label->width(), 0);
    // The badge sits 16 pixels right of and below the pointer: 20 + 16 = 36, 30 + 16 = 46.
    EXPECT_EQ(badge.pos(), QPoint(36, 46));

    // Near the lower right corner the badge moves to the pointer's upper left.
    badge.show("L* 50.00", QPointF(290, 190));
    EXPECT_EQ(badge.pos(), QPoint(290 - 16 - badge.width(), 190 - 16 - badge.height()));

    // Long text wraps within 600 pixels.
    QString words;
    for (int i = 0; i < 60; ++i) words += "WWWWWWWWWWWWWWWWWWWW ";
    badge.show(words, QPointF(0, 0));
    EXPECT_LE(label->width(), 600);
}

TEST(EyedropperCursor, PipetteWithItsTipAsHotSpotOrTheCrosshair) {
    const QPixmap pixmap = drawEyedropperPixmap(2.0);
    ASSERT_FALSE(pixmap.isNull());
    // 17 logical pixels at a device ratio of 2 make 34.
    EXPECT_EQ(pixmap.size(), QSize(34, 34));
    const QCursor cursor = eyedropperCursorFrom(pixmap);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(1, 16));
    // The tip is drawn where the hot spot is.
    EXPECT_GT(qAlpha(pixmap.toImage().pixel(2 * 1 + 1, 2 * 16 - 1)), 0);

    EXPECT_EQ(eyedropperCursorFrom(QPixmap()).shape(), Qt::CrossCursor);
    // Equal addresses show that repeated calls return the same cursor object instead of a new one.
    EXPECT_EQ(&eyedropperCursor(), &eyedropperCursor());
}

}  // namespace
}  // namespace palomir
