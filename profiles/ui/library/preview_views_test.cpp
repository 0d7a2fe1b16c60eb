/*
 * Checks the two preview views by drawing them into images and reading pixels back. rendered()
 * calls a view's draw() directly, at() reads the result in y-up points and near() allows for
 * rounding and antialiasing. The ramp strip is compared with colours from the transicc tool, the
 * curve thumbnail with its plot geometry, channel colours and drawing order.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <sstream>

#include "platform/testing/tool_output.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "profiles/ui/library/curve_preview_thumb_view.h"
#include "profiles/ui/library/proof_ramp_strip_view.h"
#include "views/graphs/ink_channel_colors.h"

namespace palomir {
namespace {

// GoogleTest takes ownership of the environment; registering it in a static initialiser puts it in
// place before the tests run.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Works for any view with a draw(painter, size) method. The image starts transparent, so a pixel
// with alpha was painted by the view.
template <class View>
QImage rendered(const View& view, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.draw(painter, QSizeF(width, height));
    return image;
}

// The colour at y-up point (x, y).
QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, image.height() - 1 - y); }

// Compares red, green and blue one by one; alpha is not looked at.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(ProofRampStripViewTest, PatchesRunLightToDarkInRoundedColumnsInTheirSRGBColours) {
    ProofRampStripView strip;
    strip.labs = {CIELab(20, 5, -10), CIELab(55, -12, 18), CIELab(88, 3, 6)};  // dark to light
    const QImage image = rendered(strip, 100, 20);
    // The reference rows are written light to dark, the order of the drawn columns and the reverse
    // of strip.labs.
    std::ostringstream input;
    for (const CIELab lab : {CIELab(88, 3, 6), CIELab(55, -12, 18), CIELab(20, 5, -10)})
        input << lab.L << " " << lab.a << " " << lab.b << "\n";
    const auto expected = testing::transiccRows({"-n", "-i*Lab", "-o*sRGB"}, input.str());
    ASSERT_EQ(expected.size(), 3u);
    // 100 / 3 gives edges at 33.3 and 66.7, rounded to 33 and 67. Each pair is a first pixel and
    // an exclusive end.
    const int columns[3][2] = {{0, 33}, {33, 67}, {67, 100}};
    for (int i = 0; i < 3; ++i) {
        // The tool's rows are on a 0 to 255 scale, while fromRgbF() takes 0 to 1.
        const QColor reference = QColor::fromRgbF(expected[i][0] / 255, expected[i][1] / 255, expected[i][2] / 255);
        const int middle = (columns[i][0] + columns[i][1]) / 2;
        EXPECT_TRUE(near(at(image, middle, 10), reference, 3))
            << i << " " << at(image, middle, 10).name().toStdString() << " vs " << reference.name().toStdString();
        // Each column holds one colour from its first pixel to its last (the frame aside).
        EXPECT_EQ(at(image, columns[i][0] + (i == 0 ? 1 : 0), 10), at(image, middle, 10)) << i;
        // The ends are exclusive, so the pixels read are 32, 66 and 98; the last column steps back
        // one more to miss the frame.
        EXPECT_EQ(at(image, columns[i][1] - (i == 2 ? 2 : 1), 10), at(image, middle, 10)) << i;
    }

    // An empty strip is one even, visible fill with no frame, so each pixel must equal the middle
    // one.
    strip.labs.clear();
    const QImage empty = rendered(strip, 100, 20);
    const QColor fill = empty.pixelColor(50, 10);
    EXPECT_NE(fill.alpha(), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(empty.pixelColor(x, y), fill) << x << "," << y;
}

TEST(CurvePreviewThumbViewTest, PlotAreaColoursAndDrawingOrder) {
    // 40 - 24 - 6 = 10 wide and 30 - 15 - 6 = 9 high.
    EXPECT_EQ(CurvePreviewThumbView::plotArea({40, 30}), QRectF(24, 15, 10, 9));
    // Here the sums are -10 and -3, and both are raised to 1.
    EXPECT_EQ(CurvePreviewThumbView::plotArea({20, 18}), QRectF(24, 15, 1, 1));

    std::vector<std::string> inks = {"# C Curve", "# M Curve"};
    const auto& palette = inkChannelColors();
    EXPECT_EQ(CurvePreviewThumbView::channelColor(0, inks), inkColorForChannelName("# C Curve"));
    EXPECT_EQ(CurvePreviewThumbView::channelColor(1, inks), inkColorForChannelName("# M Curve"));
    // Channels without a name use their own index in the palette, not one counted from the end of
    // the names.
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(CurvePreviewThumbView::channelColor(i, inks), palette[i]) << i;
    EXPECT_EQ(CurvePreviewThumbView::channelColor(40, inks), palette.back());

    // A curve above full ink runs along the plot's top edge.
    CurvePreviewThumbView view;
    view.quad = {std::vector<double>(256, 70000)};
    view.quadInks = {"# C Curve"};
    const QImage top = rendered(view, 200, 120);
    const QRectF plot = CurvePreviewThumbView::plotArea({200, 120});
    const QColor cyan = inkColorForChannelName("# C Curve");
    EXPECT_TRUE(near(at(top, 100, static_cast<int>(plot.bottom()) - 1), cyan, 60) ||
                near(at(top, 100, static_cast<int>(plot.bottom())), cyan, 60));

    // The correction line is drawn over the quad lines: on a shared diagonal its colour wins.
    std::vector<double> ramp(256), percent(256);
    // Both ramps reach their own maximum at i = 255, so after scaling they cover the same
    // diagonal.
    for (int i = 0; i < 256; ++i) {
        ramp[static_cast<size_t>(i)] = 65535.0 * i / 255;
        percent[static_cast<size_t>(i)] = 100.0 * i / 255;
    }
    view.quad = {ramp};
    view.correction = percent;
    const QImage both = rendered(view, 200, 120);
    const QPointF middle = plot.center();
    EXPECT_TRUE(
        near(at(both, static_cast<int>(middle.x()), static_cast<int>(middle.y())), SystemColors::controlText(), 60));

    // A one-value curve is not drawn: nothing of its colour shows.
    view.quad = {{30000}};
    // The correction has to go so that no other curve is drawn; quadInks still names the cyan ink,
    // which a drawn line would show.
    view.correction.clear();
    const QImage single = rendered(view, 200, 120);
    for (int y = 0; y < single.height(); ++y)
        for (int x = 0; x < single.width(); ++x) ASSERT_FALSE(near(single.pixelColor(x, y), cyan, 40)) << x << "," << y;
}

}  // namespace
}  // namespace palomir
