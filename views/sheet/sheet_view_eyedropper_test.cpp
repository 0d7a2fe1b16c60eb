/*
 * Checks the eyedropper of a SheetView in a canvas window, with fake sources standing in for image
 * files. Most tests place decoded pictures, convert a sheet point to a view point and compare the
 * text that eyedropperReading returns, so the expected strings pin both the geometry and the
 * format. The last test sends real mouse and leave events and looks only at the badge. Pictures
 * have to be decoded through the fixture before they are read.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include "views/eyedropper_badge_view.h"

namespace palomir {
namespace {

using namespace sheet_view_test;

struct DropperFixture {
    CanvasWindow w;
    FakeSources sources;
    explicit DropperFixture() { w.view->setCache(sources.makeCache()); }
    SheetView& view() { return *w.view; }
    URL decoded(const std::string& name, Image picture, PixelSize size) {
        const URL url = sources.add(name, FakeSource{size, std::nullopt, picture});
        // Asking the cache for the entry gets the picture decoded; without a decoded entry every
        // reading would be nullopt.
        view().cache()->entry(url.path());
        return url;
    }
    std::optional<std::string> readAt(PointD sheet) {
        const PointD v = view().sheetToViewTransform()(sheet);
        return view().eyedropperReading({v.x, v.y});
    }
};

TEST(SheetViewEyedropper, ReadingsFollowTheShownPicture) {
    DropperFixture f;
    SheetView& view = f.view();
    SheetDocument d;
    d.layout.outputMode = SheetOutputMode::positivePrint;
    d.layout.pixelColorMode = PixelColorMode::printerManagedRGB;
    // A 3:2 picture letterboxed in a square frame; then the same turned once.
    const URL colour = f.decoded("c.jpg", quadrantPicture(30, 20), {3000, 2000});
    // Fitted into the 300 by 300 frame the picture is 300 by 200, so it covers y from 150 to 350
    // and leaves a bar of 50 above and below.
    d.images.push_back(placed(colour, {100, 100, 300, 300}));
    PlacedImage turned = placed(colour, {100, 450, 200, 300});
    turned.rotationQuarterTurns = 1;
    d.images.push_back(turned);
    view.setDocument(d);

    EXPECT_EQ(f.readAt({200, 110}), std::nullopt);  // letterbox below the picture
    // 395 lies above 350, in the upper bar.
    EXPECT_EQ(f.readAt({105, 395}), std::nullopt);
    EXPECT_EQ(f.readAt({105, 345}), std::optional<std::string>("RGB: 255, 0, 0"));
    EXPECT_EQ(f.readAt({395, 155}), std::optional<std::string>("RGB: 255, 255, 255"));
    // Turned clockwise: the shown top-left corner is the source's bottom-left (blue).
    EXPECT_EQ(f.readAt({102, 748}), std::optional<std::string>("RGB: 0, 0, 255"));
    // Samplers are kept by path, so the two placements of one file share one. No grey sampler is
    // made as long as the RGB one answers.
    EXPECT_EQ(view.rgbSamplers().size(), 1u);
    EXPECT_TRUE(view.graySamplers().empty());

    // Overlapping: the later image is read.
    const URL grey = f.decoded("g.jpg", greyPicture(10, 10, 51), {100, 100});
    view.modifyDocument([&](SheetDocument& doc) { doc.images.push_back(placed(grey, {300, 300, 100, 100})); });
    // The layout still renders in colour, so a grey picture reads as three equal channels.
    EXPECT_EQ(f.readAt({350, 350}), std::optional<std::string>("RGB: 51, 51, 51"));
}

TEST(SheetViewEyedropper, MirroringIsUndoneOutsideTheSoftProof) {
    DropperFixture f;
    SheetView& view = f.view();
    SheetDocument d;
    const URL ramp = f.decoded("r.jpg", greyPicture(100, 10, 0, true), {100, 10});
    d.images.push_back(placed(ramp, {100, 100, 400, 40}));
    view.setDocument(d);
    view.setPreviewMode(SheetPreviewMode::negative);
    // x 101 is 1/400 of the way across the frame. With the mirror undone that becomes 0.9975, the
    // white end of the ramp.
    EXPECT_EQ(f.readAt({101, 120}), std::optional<std::string>("K: 0.0%"));
    view.setPreviewMode(SheetPreviewMode::finalSoftProof);
    // The same point is now taken as 0.0025, the black end.
    EXPECT_EQ(f.readAt({101, 120}), std::optional<std::string>("K: 100.0%"));
}

TEST(SheetViewEyedropper, InkAndLabReadings) {
    DropperFixture f;
    SheetView& view = f.view();
    SheetDocument d;
    const URL grey = f.decoded("g.jpg", greyPicture(10, 10, 64), {100, 100});
    d.images.push_back(placed(grey, {100, 100, 100, 100}));
    view.setDocument(d);
    const auto ink = f.readAt({150, 150});
    ASSERT_TRUE(ink);
    // With a start position of 0, rfind can match only at the beginning, which makes it a prefix
    // test.
    EXPECT_EQ(ink->rfind("K: ", 0), 0u);
    EXPECT_EQ(ink->find('\n'), std::string::npos);
    EXPECT_EQ(ink->back(), '%');

    TileProfile profile;
    profile.ramps = SoftProofRamps{{{20, 2, 4}, {95, 0, 2}}, {{20, 0, 0}, {95, 0, 0}}};
    // Ramps in the profile are what bring in the Lab lines; the K line before them must not
    // change.
    view.modifyDocument([&](SheetDocument& doc) { doc.images[0].profile = profile; });
    const auto withLab = f.readAt({150, 150});
    ASSERT_TRUE(withLab);
    EXPECT_EQ(withLab->rfind(*ink + "\nL: ", 0), 0u);
    EXPECT_NE(withLab->find("\na: "), std::string::npos);
    EXPECT_NE(withLab->find("\nb: "), std::string::npos);

    view.modifyDocument([](SheetDocument& doc) { doc.images[0].edits.brightness = 0.4; });
    const auto brighter = f.readAt({150, 150});
    ASSERT_TRUE(brighter);
    // Brightness changes the Lab part alone, because K is taken before the edits.
    EXPECT_EQ(brighter->substr(0, ink->size()), *ink);
    EXPECT_NE(*brighter, *withLab);
    // Neither the profile nor the edit is part of the sampler's key, so the first one is used
    // again.
    EXPECT_EQ(view.graySamplers().size(), 1u);
}

TEST(SheetViewEyedropper, PointerMovesShowAndHideTheBadge) {
    DropperFixture f;
    SheetView& view = f.view();
    SheetDocument d;
    d.images.push_back(placed(f.decoded("g.jpg", greyPicture(10, 10, 64), {100, 100}), {100, 100, 100, 100}));
    view.setDocument(d);
    view.setEyedropperEnabled(true);
    auto move = [&](PointD sheet) {
        const QPointF p = view.widgetPoint(view.sheetToViewTransform()(sheet));
        // No button is held, since a move with the left button down would be handled as a drag.
        QMouseEvent event(QEvent::MouseMove, p, view.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    move({150, 150});
    EXPECT_TRUE(view.eyedropperBadge()->isVisible());
    move({400, 400});
    EXPECT_FALSE(view.eyedropperBadge()->isVisible());
    // The badge has to be showing again, or the leave event would have nothing to hide.
    move({150, 150});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.eyedropperBadge()->isVisible());
}

}  // namespace
}  // namespace palomir
