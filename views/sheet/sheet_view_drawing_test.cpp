/*
 * Checks the sheet's drawing by rendering a real view into an image and reading pixels back, and
 * checks the guide grid and rulers mostly through their geometry functions. DrawFixture supplies a
 * canvas at a known scale with fake image sources, so expected positions can be computed by hand
 * in sheet points. A drawing test loads its sources, sets the document, grabs once the state is
 * complete and then samples points or measures ink. A grab is a snapshot, so a test that changes
 * the selection has to grab again.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QPalette>

namespace palomir {
namespace {

using namespace sheet_view_test;

// A canvas at 1 view point per sheet point (or `scale`), paper pixel-aligned.
struct DrawFixture {
    CanvasWindow w;
    FakeSources sources;
    explicit DrawFixture(double scale = 1) {
        w.view->setCache(sources.makeCache());
        w.view->setScreenMetricsProvider([scale](const SheetView&) { return ScreenMetrics{1920, 508, 10 / scale}; });
        w.view->setZoomMode(SheetZoomMode::actualPixels);
        // Comes after cache, metrics and zoom mode, so the frame is worked out with all three in
        // place.
        w.view->updateFrameForZoom();
    }
    SheetView& view() { return *w.view; }
    URL decoded(const std::string& name, std::uint8_t level, PixelSize size = {1000, 1000}) {
        // The fitted shape comes from the declared size, while the pixels come from a flat 20 by
        // 20 grey. One grey level makes any sample inside the picture predictable.
        const URL url = sources.add(name, FakeSource{size, std::nullopt, greyPicture(20, 20, level)});
        // Asks for the entry up front, so that the view finds the picture decoded when it draws.
        // Without an entry it would paint the placeholder.
        view().cache()->entry(url.path());
        return url;
    }
    QImage grab() { return grabbed(view()); }
    // The pixel whose centre is half a point right of and above the sheet point.
    QColor at(const QImage& image, double x, double y) {
        const PointD v = view().sheetToViewTransform()({x, y});
        // With the paper aligned to pixels, the half point moves the sample off the boundary
        // between two pixels and onto a pixel's centre.
        return pixelAt(image, view(), v.x + 0.5, v.y + 0.5);
    }
};

// Each channel is compared separately, so a tint fails even when its overall brightness matches.
bool isGrey(const QColor& c, int level, int tolerance = 3) {
    return std::abs(c.red() - level) <= tolerance && std::abs(c.green() - level) <= tolerance &&
           std::abs(c.blue() - level) <= tolerance;
}

// The limit lies well below the 220 grey of the label tests' pictures, so picture pixels don't
// count as ink, while partly covered edges of black text can.
bool isInk(const QColor& c) { return c.red() < 160 && c.green() < 160 && c.blue() < 160; }

TEST(SheetViewDrawing, PaperBackgroundAndTheUndecodedPlaceholder) {
    DrawFixture f;
    SheetDocument d;
    // Registration marks and a trim line are both switched on, so their absence below shows that
    // an image without an entry suppresses them.
    d.layout.showRegistrationMarks = true;
    PlacedImage image = placed(f.sources.add("missing.jpg", std::nullopt), {100, 100, 200, 150});
    image.markStyle = TrimMarkStyle::line;
    d.images.push_back(image);
    f.view().setDocument(d);
    const QImage g = f.grab();
    EXPECT_EQ(f.at(g, 400, 500), QColor(Qt::white));
    EXPECT_NE(pixelAt(g, f.view(), 3.5, 3.5), QColor(Qt::white));
    // The middle of the frame, well clear of the file name written at its lower left corner.
    EXPECT_EQ(f.at(g, 200, 175).rgb(), f.view().palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(f.at(g, 98, 175), QColor(Qt::white));             // no trim line beside the frame
    EXPECT_EQ(f.at(g, 100 - 18, 100 - 18), QColor(Qt::white));  // no registration cross
}

TEST(SheetViewDrawing, ClippingWarningOnlyBetweenPrintableAndPaperEdges) {
    DrawFixture f;
    SheetDocument d;
    // The first picture ends at 600, past the printable edge but on the paper. The second runs to
    // 660 and leaves the paper as well. The third is a control away from the edges.
    d.images.push_back(placed(f.decoded("a.jpg", 128), {500, 300, 100, 100}));
    d.images.push_back(placed(f.decoded("b.jpg", 128), {560, 500, 100, 100}));
    d.images.push_back(placed(f.decoded("c.jpg", 128), {200, 300, 100, 100}));
    f.view().setDocument(d);
    const QImage g = f.grab();
    EXPECT_TRUE(isGrey(f.at(g, 550, 350), 128));
    const QColor tinted = f.at(g, 597, 350);
    // Red at 0.3 over grey 128 gives about 166 red and 107 green, a difference of 59, so 40 leaves
    // room for rounding.
    EXPECT_GT(tinted.red(), tinted.green() + 40);
    EXPECT_TRUE(isGrey(f.at(g, 250, 350), 128));
    EXPECT_GT(f.at(g, 605, 550).red(), f.at(g, 605, 550).green() + 40);
    // Beyond the paper neither picture nor tint may show, only the window colour.
    EXPECT_EQ(f.at(g, 630, 550).rgb(), f.view().palette().color(QPalette::Window).rgb());
}

TEST(SheetViewDrawing, HandlesForASingleAnchorOutlinesForMany) {
    DrawFixture f;
    SheetDocument d;
    d.images.push_back(placed(f.decoded("a.jpg", 30), {100, 100, 100, 100}));
    d.images.push_back(placed(f.decoded("b.jpg", 30), {300, 100, 100, 100}));
    f.view().setDocument(d);
    f.view().selectImage(d.images[0].id);
    QImage g = f.grab();
    // The points lie just inside the frame's corners, where a white handle covers the dark
    // picture.
    for (const PointD corner : {PointD{101, 101}, PointD{198, 101}, PointD{101, 198}, PointD{198, 198}}) {
        EXPECT_EQ(f.at(g, corner.x, corner.y), QColor(Qt::white)) << corner.x << "," << corner.y;
    }
    f.view().setSelection({d.images[0].id, d.images[1].id}, d.images[0].id);
    g = f.grab();
    // The same corners must now show the picture's grey, because a second selected image removes
    // the handles from the anchor too.
    EXPECT_TRUE(isGrey(f.at(g, 101.5, 101.5), 30, 6));
    EXPECT_TRUE(isGrey(f.at(g, 302, 102), 30, 6));
    const QColor accent = f.view().palette().color(QPalette::Highlight);
    // The edge check below recognises the outline by its blue, which means something only if the
    // highlight colour is clearly blue.
    ASSERT_GT(accent.blue(), accent.red() + 60);
    for (const PointD edge : {PointD{100, 150}, PointD{300, 150}}) {
        // Taking off half a point cancels the one that at() adds, so the sample falls on the
        // frame's edge, where the outline is centred.
        const QColor c = f.at(g, edge.x - 0.5, edge.y);
        EXPECT_GT(c.blue(), c.red() + 30) << edge.x;
    }
}

// How much ink a row of pixels carries across x0 ... x1 (in pixels of full black).
double inkAcross(const QImage& g, const SheetView& view, double y, double x0, double x1) {
    double ink = 0;
    for (double x = x0; x < x1; x += 1) {
        const QColor c = pixelAt(g, view, x + 0.5, y + 0.5);
        ink += 1 - c.lightnessF();
    }
    return ink;
}

TEST(SheetViewDrawing, LineTrimMarksKeepTheirMinimumWidth) {
    for (const double scale : {1.0, 4.0}) {
        SCOPED_TRACE(scale);
        DrawFixture f(scale);
        SheetDocument d;
        // A white picture adds no ink of its own, so the sum holds the trim line alone.
        PlacedImage image = placed(f.decoded("a.jpg", 255), {100, 100, 100, 100});
        image.markStyle = TrimMarkStyle::line;
        image.margins = {20, 20, 20, 20};
        d.images.push_back(image);
        f.view().setDocument(d);
        const QImage g = f.grab();
        const AffineD t = f.view().sheetToViewTransform();
        // The mark lies on the margin's edge: 100 less the left margin of 20 is 80, sampled at the
        // picture's mid-height.
        const PointD left = t({80, 150});
        // A quarter point per unit of scale gives 0.25 at scale 1, raised to the 0.5 floor, and
        // 1.0 at scale 4.
        EXPECT_NEAR(inkAcross(g, f.view(), left.y, left.x - 6, left.x + 6), scale == 1 ? 0.5 : 1.0, 0.15);
    }
}

struct InkBox {
    // Starts inside out, so the first ink pixel sets all four sides and a box that saw none
    // reports itself empty.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    bool empty() const { return minX > maxX; }
};

// The ink's bounds (y-up view points) inside a view rectangle.
InkBox inkIn(const QImage& g, const SheetView& view, const RectD& r) {
    InkBox box;
    for (double y = r.minY(); y < r.maxY(); y += 1)
        for (double x = r.minX(); x < r.maxX(); x += 1) {
            if (!isInk(pixelAt(g, view, x + 0.5, y + 0.5))) continue;
            // The upper bound is the pixel's far edge, so a single pixel at 5 gives 5 to 6 and not
            // an empty span.
            box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x + 1);
            box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y + 1);
        }
    return box;
}

TEST(SheetViewDrawing, BorderLiesOutsideAndTheLabelBelowIt) {
    DrawFixture f;
    SheetDocument d;
    d.layout.borderInches = 0.25;
    d.layout.showProfileLabels = true;
    d.images.push_back(placed(f.decoded("Harbour at dawn.jpg", 220), {150, 300, 200, 200}));
    f.view().setDocument(d);
    const QImage g = f.grab();
    const AffineD t = f.view().sheetToViewTransform();
    const PointD p = t({150, 300});
    // A quarter inch is 18 points, so all 18 pixel centres left of the picture must be black. The
    // next two checks pin the border's inner and outer edges to the pixel.
    for (double dx = -17.5; dx < 0; dx += 1) EXPECT_TRUE(isGrey(pixelAt(g, f.view(), p.x + dx, p.y + 100), 0, 8));
    EXPECT_TRUE(isGrey(pixelAt(g, f.view(), p.x + 0.5, p.y + 100), 220, 4));
    EXPECT_EQ(pixelAt(g, f.view(), p.x - 18.5, p.y + 100), QColor(Qt::white));
    // The search area ends at the border's lower edge, 18 below the picture, so the black border
    // can't be taken for label ink.
    const InkBox label = inkIn(g, f.view(), {p.x - 18, p.y - 60, 200, 60 - 18.0});
    ASSERT_FALSE(label.empty());
    // The label keeps a gap of 4 below the border. Its left end lines up with the border's outer
    // edge, with one point of slack for the glyph's edge.
    EXPECT_LE(label.maxY, p.y - 18 - 4);
    EXPECT_GE(label.minX, p.x - 18 - 1);
}

TEST(SheetViewDrawing, ATurnedTileLabelsItsLeftEdgeAndCaptionsBelow) {
    DrawFixture f;
    SheetDocument d;
    d.layout.showProfileLabels = true;
    PlacedImage image = placed(f.decoded("Dunes.jpg", 220, {1000, 1000}), {200, 300, 200, 200});
    image.rotationQuarterTurns = 1;
    image.chartCaption = ChartCaption{"Step wedge", "Warm carbon", 1, ""};
    d.images.push_back(image);
    f.view().setDocument(d);
    const QImage g = f.grab();
    const AffineD t = f.view().sheetToViewTransform();
    const PointD bottomLeft = t({200, 300}), topLeft = t({200, 500});
    // Covers the strip left of the picture and 10 points above its top, so a label starting too
    // high would still be caught.
    const InkBox label = inkIn(g, f.view(), {bottomLeft.x - 40, bottomLeft.y, 40, 210});
    ASSERT_FALSE(label.empty());
    EXPECT_LE(label.maxX, bottomLeft.x);
    EXPECT_GT(label.maxY, topLeft.y - 12);
    EXPECT_LE(label.maxY, topLeft.y + 1);
    // Text turned on its side is taller than it is wide. The caption below stays horizontal and
    // must be wider than tall.
    EXPECT_GT(label.maxY - label.minY, label.maxX - label.minX);
    const InkBox caption = inkIn(g, f.view(), {bottomLeft.x, bottomLeft.y - 60, 300, 60});
    ASSERT_FALSE(caption.empty());
    EXPECT_GT(caption.maxX - caption.minX, caption.maxY - caption.minY);
    EXPECT_LE(caption.maxY, bottomLeft.y - 6);
}

TEST(SheetViewRulers, ImperialGridAndRulers) {
    const GuideGridLines lines = guideGridLines({612, 792}, SheetUnits::imperial);
    std::vector<double> majorX, majorY;
    for (const auto& l : lines.major)
        (l.start.x == l.end.x ? majorX : majorY).push_back(l.start.x == l.end.x ? l.start.x : l.start.y);
    EXPECT_EQ(majorX, (std::vector<double>{72, 144, 216, 288, 360, 432, 504, 576}));
    EXPECT_EQ(majorY, (std::vector<double>{72, 144, 216, 288, 360, 432, 504, 576, 648, 720}));
    // Minor lines come every 18 points and leave out the paper's edges: 612 / 18 = 34 gives 33
    // inner lines, and 792 / 18 = 44 gives 43. Positions shared with major lines are counted too.
    EXPECT_EQ(lines.minor.size(), std::size_t(33 + 43));
    EXPECT_EQ(lines.minor.front().start.x, 18);
    EXPECT_TRUE(guideGridLines({0, 792}, SheetUnits::imperial).major.empty());

    const AffineD t{1, 0, 0, 1, 44, 54};
    const auto marks = rulerTicks({0, 0, 700, 900}, t, 792, SheetUnits::imperial);
    ASSERT_TRUE(marks);
    const auto one = std::find_if(marks->leftLabels.begin(), marks->leftLabels.end(),
                                  [](const RulerLabel& l) { return l.text == "1"; });
    ASSERT_NE(one, marks->leftLabels.end());
    // The left ruler counts down from the paper's top. One inch below it is 54 + 792 - 72 = 774 in
    // the view, and the label's origin sits 11 lower.
    EXPECT_DOUBLE_EQ(one->origin.y + 11, 54 + 792 - 72);
    // A view only 40 points wide or high yields no rulers at all.
    EXPECT_FALSE(rulerTicks({0, 0, 40, 900}, t, 792, SheetUnits::imperial));
    EXPECT_FALSE(rulerTicks({0, 0, 700, 40}, t, 792, SheetUnits::imperial));
}

TEST(SheetViewRulers, MetricLabelsAndOmissions) {
    // The paper's left edge scrolled 100 points out of sight to the left.
    const AffineD t{1, 0, 0, 1, -100, 24};
    const auto marks = rulerTicks({0, 0, 700, 900}, t, 792, SheetUnits::metric);
    ASSERT_TRUE(marks);
    const double cm = 28.346456692913385;
    ASSERT_FALSE(marks->topLabels.empty());
    // The paper starts at -100 and the ruler's corner takes 20 points, so the first label needs at
    // least 119.5 / 28.35 = 4.2 centimetres, which rounds up to 5.
    const int first = int(std::ceil((100 + 20 - 0.5) / cm));
    EXPECT_EQ(marks->topLabels.front().text, std::to_string(first));
    for (const auto& tick : marks->topTicks) EXPECT_GT(tick.position, 20);
    for (const auto& tick : marks->leftTicks) EXPECT_LT(tick.position, 880);
    for (const auto& label : marks->topLabels) EXPECT_EQ(label.text.find('.'), std::string::npos);
    // Above the paper's top edge the left ruler counts negative.
    const auto above = rulerTicks({0, 0, 700, 900}, AffineD{1, 0, 0, 1, 24, -40}, 792, SheetUnits::metric);
    ASSERT_TRUE(above);
    // The paper's top is at 792 - 40 = 752 in a view 900 high, which leaves room above it for the
    // mark one centimetre up.
    EXPECT_TRUE(std::any_of(above->leftLabels.begin(), above->leftLabels.end(),
                            [](const RulerLabel& l) { return l.text == "-1"; }));
}

TEST(SheetViewRulers, GridLinesAreDrawn) {
    DrawFixture f;
    f.view().setShowRulerGuides(true);
    const QImage g = f.grab();
    const AffineD t = f.view().sheetToViewTransform();
    // A major line at x = 144 and paper white between grid lines.
    const PointD on = t({144, 400}), off = t({153, 400});
    EXPECT_LT(pixelAt(g, f.view(), on.x + 0.5, on.y + 0.5).lightness(), 250);
    EXPECT_EQ(pixelAt(g, f.view(), off.x + 0.5, off.y + 0.5), QColor(Qt::white));
}

}  // namespace
}  // namespace palomir
