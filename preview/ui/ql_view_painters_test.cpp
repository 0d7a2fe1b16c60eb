/*
 * Draws the ramp, graph and scatter into small in-memory images and checks single pixels or sums
 * of them. Most graph tests find their probe points through plotRect, so they follow the painter's
 * margins. Colour limits are loose where antialiasing or blending shifts the exact value.
 * Measuring and drawing text needs a QGuiApplication, which the test environment creates before
 * the tests run.
 */
#include "preview/ui/ql_view_painters.h"

#include <cmath>

#include <gtest/gtest.h>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "preview/ql_lab_scatter.h"
#include "preview/ui/ql_scatter_painter.h"
#include "preview/ui/ql_style.h"

namespace palomir {
namespace {

// The view's type picks the paint overload. Default options leave the minimum pen widths at 0, and
// one logical unit is one pixel.
template <typename View>
QImage painted(const View& view, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, w, h), view);
    return image;
}

// Ranges from 0 for black to 765 for white.
int brightness(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return qRed(p) + qGreen(p) + qBlue(p);
}

// Sums one column and leaves out 20 rows at each end, away from the card's outline. Horizontal
// grid lines add the same to every column, so a difference between columns comes from the vertical
// lines.
int columnBrightness(const QImage& image, int x, const QRectF& P) {
    int sum = 0;
    for (int y = static_cast<int>(P.top()) + 20; y < static_cast<int>(P.bottom()) - 20; ++y)
        sum += brightness(image, x, y);
    return sum;
}

// Converts a QColor to components from 0 to 1 and makes it opaque, whatever alpha it had.
QLCurveGraphView::Series series(std::optional<std::string> name, std::vector<double> values, QColor color) {
    return {std::move(name), std::move(values), {color.redF(), color.greenF(), color.blueF(), 1}};
}

TEST(GraphPainter, AxisNumbersAndLegendNamesAreReadable) {
    for (const QFont& font : {QLStyle::axisFont(), QLStyle::legendFont()}) EXPECT_EQ(font.pixelSize(), 11);
    // At that size "100" still ends left of the card, in the 26 points the graph leaves for it.
    EXPECT_LE(QFontMetricsF(QLStyle::axisFont()).horizontalAdvance(QStringLiteral("100")) + 4, 26);
}

TEST(GraphPainter, MidGridLineIsStronger) {
    const QImage image = painted(QLCurveGraphView{}, 300, 225);
    const QRectF P = plotRect(QRectF(0, 0, 300, 225));
    const double x = P.left() + P.width() * 0.5;
    // The middle line lies at x = 26 + 132 = 158, on the border between pixels 157 and 158, and
    // antialiasing may put its ink in either; the darker one is taken. Grid lines are 26.4 apart,
    // so columns 3 pixels away hold none.
    const int mid = std::min(columnBrightness(image, static_cast<int>(std::floor(x)), P),
                             columnBrightness(image, static_cast<int>(std::floor(x - 0.5)), P));
    EXPECT_LT(mid, columnBrightness(image, static_cast<int>(x) - 3, P));
    EXPECT_LT(mid, columnBrightness(image, static_cast<int>(x) + 3, P));
}

TEST(GraphPainter, ValuesAboveHundredLieOnTheTopEdge) {
    QLCurveGraphView view;
    view.showLegend = false;
    // Fifty copies of 120. Unclamped, the line would lie about 32 pixels above the image; clamped
    // to 100 it runs along the card's top at y = 8.
    view.series.push_back(series("K", std::vector<double>(50, 120), Qt::red));
    const QImage image = painted(view, 300, 225);
    const QRectF P = plotRect(QRectF(0, 0, 300, 225));
    // Five pixels right of the centre, to keep off the vertical grid line there.
    const int x = static_cast<int>(P.center().x()) + 5;
    EXPECT_GT(qRed(image.pixel(x, static_cast<int>(P.top()))), 230);
    EXPECT_LT(qGreen(image.pixel(x, static_cast<int>(P.top()))), 128);
    EXPECT_GT(qGreen(image.pixel(x, static_cast<int>(P.top()) + 6)), 200);
}

TEST(GraphPainter, SingleValueHasASwatchButNoLine) {
    QLCurveGraphView view;
    view.series.push_back(series("K", {50}, Qt::red));
    const QImage image = painted(view, 300, 225);
    const QRectF P = plotRect(QRectF(0, 0, 300, 225));
    // The swatch covers x 34 to 46 and y 17 to 21, so this probe at (40, 19) sits in its middle.
    const QRgb swatch = image.pixel(static_cast<int>(P.left()) + 14, static_cast<int>(P.top()) + 11);
    EXPECT_GT(qRed(swatch), 200);
    EXPECT_LT(qGreen(swatch), 60);
    for (int x = static_cast<int>(P.left()) + 2; x < static_cast<int>(P.right()) - 2; ++x)
        ASSERT_GT(qGreen(image.pixel(x, static_cast<int>(P.center().y()) + 3)), 150) << x;
}

// The card is 84 wide, so the legend's limit is x = 26 + 84 - 30 = 80. The first entry starts at
// 34 and the next would start at 61 plus the width of the name, past the limit once the name is
// wider than 19. Both series are empty, so only a swatch can bring in pure red or blue.
TEST(GraphPainter, NarrowLegendStopsAfterTheCrossingEntry) {
    QLCurveGraphView view;
    view.series.push_back(series("AAAA", {}, Qt::red));
    view.series.push_back(series("BBBB", {}, Qt::blue));
    const QImage image = painted(view, 120, 200);
    bool red = false, blue = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            red = red || (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60);
            blue = blue || (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60);
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(blue);
}

TEST(GraphPainter, DrawsAtMostSixtyFourSeries) {
    QLCurveGraphView view;
    view.showLegend = false;
    for (int i = 0; i < 64; ++i) view.series.push_back(series(std::nullopt, {10, 10}, Qt::black));
    // The 65th series would cross the centre of the card in red, while the 64 before it stay low
    // at 10. A pale centre pixel thus shows that it was left out.
    view.series.push_back(series(std::nullopt, {50, 50}, Qt::red));
    const QImage image = painted(view, 300, 225);
    const QRectF P = plotRect(QRectF(0, 0, 300, 225));
    EXPECT_GT(qGreen(image.pixel(static_cast<int>(P.center().x()), static_cast<int>(P.center().y()))), 150);
}

// A dense zig-zag is drawn as its band of column extremes: the band is filled, and drawing
// it does not take QPainter minutes.
TEST(GraphPainter, DenseSeriesIsReducedPerDeviceColumn) {
    QLCurveGraphView view;
    view.showLegend = false;
    std::vector<double> zigzag(100000);
    // About 379 values fall in each of the 264 columns, so each holds both a 20 and an 80, and the
    // strokes between them fill the band.
    for (std::size_t i = 0; i < zigzag.size(); ++i) zigzag[i] = i % 2 ? 80 : 20;
    view.series.push_back(series(std::nullopt, zigzag, Qt::red));
    const QImage image = painted(view, 300, 225);
    const QRectF P = plotRect(QRectF(0, 0, 300, 225));
    // Three heights inside the band from 20 to 80; the probe at 0.9 below lies above it and must
    // stay pale.
    for (const double t : {0.25, 0.5, 0.75}) {
        const QRgb p = image.pixel(static_cast<int>(P.center().x()), static_cast<int>(P.bottom() - P.height() * t));
        EXPECT_GT(qRed(p), 200) << t;
        EXPECT_LT(qGreen(p), 80) << t;
    }
    EXPECT_GT(qGreen(image.pixel(static_cast<int>(P.center().x()), static_cast<int>(P.bottom() - P.height() * 0.9))),
              150);
}

TEST(RampPainter, EmptyFlatAndBlend) {
    const QImage none = painted(QLColorRampView{}, 300, 18);
    // An empty ramp is black at alpha 0.10 over white, which leaves 90 percent of 255. The top row
    // is darker because the outline lies over the wash.
    EXPECT_NEAR(qRed(none.pixel(150, 9)), 255 * 0.9, 2);
    EXPECT_LT(qRed(none.pixel(150, 0)), qRed(none.pixel(150, 9)));

    const QLLab lab{60, 20, 30};
    const QColor flat = toQColor(labToSRGBColor(lab));
    const QImage one = painted(QLColorRampView{{lab}}, 300, 18);
    EXPECT_EQ(one.pixel(20, 9), one.pixel(280, 9));
    EXPECT_NEAR(qRed(one.pixel(150, 9)), flat.red(), 1);

    const QLLab dark{20, 0, 0}, light{80, 10, 10};
    const QColor d = toQColor(labToSRGBColor(dark)), l = toQColor(labToSRGBColor(light));
    const QImage two = painted(QLColorRampView{{dark, light}}, 300, 18);
    // Pixels 1 and 298 are the first ones inside the outline. The blend has already moved slightly
    // there, hence the tolerance of 3.
    EXPECT_NEAR(qRed(two.pixel(1, 9)), d.red(), 3);
    EXPECT_NEAR(qRed(two.pixel(298, 9)), l.red(), 3);
    EXPECT_NEAR(qGreen(two.pixel(298, 9)), l.green(), 3);
    // The middle is the mean of the two sRGB colours, which pins down that blending happens after
    // the conversion from Lab.
    EXPECT_NEAR(qRed(two.pixel(150, 9)), (d.red() + l.red()) / 2.0, 2);
    EXPECT_NEAR(qBlue(two.pixel(150, 9)), (d.blue() + l.blue()) / 2.0, 2);
}

TEST(ScatterPainter, LoneSampleAtItsProjection) {
    const QLLab sample{50, 60, 40};
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QLStyle::pageBackground());
    QPainter painter(&image);
    const QLCamera camera;
    paintLabScatter(painter, QRectF(0, 0, 400, 300), makeLabScatterScene({sample}), camera);
    painter.end();
    // The viewport starts at the origin, so projected coordinates are image pixels without an
    // offset.
    const auto at = camera.project(scenePosition(sample), 400, 300);
    ASSERT_TRUE(at);
    const QRgb p = image.pixel(static_cast<int>(at->x), static_cast<int>(at->y));
    // Red must lead by a margin instead of matching a colour, because shading changes the disc's
    // brightness.
    EXPECT_GT(qRed(p), qGreen(p) + 60);
    EXPECT_GT(qRed(p), qBlue(p) + 60);
}

TEST(Painters, UnrepresentableLabIsDrawnCleanly) {
    const QLLab wild{50, 1e308, -1e308};
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, 300, 18), QLColorRampView{{wild, wild}});
    // Coordinates of 1e308 and -1e308 lie 2e308 apart, more than a double can hold, so their
    // difference is infinite. The scatter has no pixel check; drawing it just has to finish. It
    // starts at y = 20, clear of the ramp probed below.
    paintLabScatter(painter, QRectF(0, 20, 300, 180),
                    makeLabScatterScene({wild, {1e308, 0, 0}, {-1e308, 1e308, 1e308}}), QLCamera());
    painter.end();
    EXPECT_EQ(qRed(image.pixel(150, 9)), 0);  // black: no colour can be made
}

}  // namespace
}  // namespace palomir
