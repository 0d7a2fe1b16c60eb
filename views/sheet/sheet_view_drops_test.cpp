/*
 * Checks how files brought to a sheet become placed images: which dropped URLs count, what frame a
 * new image gets, how packing words its notes, and what changes once decoding ends. The early
 * tests call SheetView directly with literal sizes; the later ones add images through a canvas
 * window, where addImages places them at once and the delegate's record of added files marks the
 * end of decoding. Frames are in points with y growing upward, so 774 (18 + 756) is the top of the
 * printable area. The placement mode is shared state, so the tests that call addImages set it
 * first.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/foundation/recent_documents.h"
#include "platform/foundation/settings.h"
#include "platform/ui/qt_text.h"
#include "sheet/new_image_placement_preference.h"
#include "sheet/sheet_geometry.h"

namespace palomir {
namespace {

using namespace sheet_view_test;

QUrl localUrl(const std::string& path) { return QUrl::fromLocalFile(toQString(path)); }

// The web link ends in .jpg but is not a local file, so it is left out. A mixed list loses just
// the entries that do not qualify, and the order b, a, c would come back changed if the result
// were sorted.
TEST(SheetViewDrops, AcceptsLocalImageFilesInPasteboardOrder) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
        std::vector<std::string> kept;
    } cases[] = {
        {"capital extension", {localUrl("/photos/A.JPG")}, {"/photos/A.JPG"}},
        {"folder", {localUrl("/photos/holiday")}, {}},
        {"pdf", {localUrl("/photos/contact.pdf")}, {}},
        {"web link", {QUrl("http://example.com/a.jpg")}, {}},
        {"tiff and text", {localUrl("/p/scan.tif"), localUrl("/p/notes.txt")}, {"/p/scan.tif"}},
        {"order",
         {localUrl("/p/b.png"), localUrl("/p/a.psd"), localUrl("/p/c.tiff")},
         {"/p/b.png", "/p/a.psd", "/p/c.tiff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setUrls(c.urls);
        std::vector<std::string> kept;
        for (const auto& url : SheetView::droppedImageURLs(mime)) kept.push_back(url.path().string());
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(SheetViewDrops, RefusedDragIsIgnoredAndItsDropChangesNothing) {
    CanvasWindow w;
    SheetView& view = *w.view;
    QMimeData mime;
    mime.setUrls({localUrl("/p/notes.txt"), QUrl("http://example.com/a.jpg")});
    // Both events start as not accepted, so the checks turn on whether a receiver accepts them.
    // The drop is sent despite the refusal, to see that it adds no image and no undo step by
    // itself.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(view.document().images.empty());
    EXPECT_FALSE(w.undo().canUndo());
}

// Actual size is pixels / ppi * 72: 1800 pixels at 300 ppi give 432 points, and without a
// resolution 360 ppi applies and gives 360. The tiny image would come out at 10 points and is
// raised to 24. Fit mode expects a longer side of 259.2, also when the size is unknown. Cascade 40
// would shift the frame by 960 points, to x 978 and a top edge of -186; it stops at x 588 and a
// top edge of 24.
TEST(SheetViewDrops, NewImageFrames) {
    SheetView view;
    struct Case {
        const char* name;
        NewImagePlacementMode mode;
        SizeD pixels;
        std::optional<SizeD> dpi;
        int cascade;
        RectD frame;
    } cases[] = {
        {"300 ppi", NewImagePlacementMode::actualSize, {1800, 1200}, SizeD{300, 300}, 0, {18, 774 - 288, 432, 288}},
        {"no resolution", NewImagePlacementMode::actualSize, {1800, 1200}, std::nullopt, 0, {18, 774 - 240, 360, 240}},
        {"tiny", NewImagePlacementMode::actualSize, {50, 50}, std::nullopt, 0, {18, 774 - 24, 24, 24}},
        {"fit, square",
         NewImagePlacementMode::fitToPage,
         {1000, 1000},
         std::nullopt,
         1,
         {42, 774 - 259.2 - 24, 259.2, 259.2}},
        {"fit, no size", NewImagePlacementMode::fitToPage, {0, 0}, std::nullopt, 0, {18, 774 - 259.2, 259.2, 259.2}},
        {"cascade 40", NewImagePlacementMode::actualSize, {720, 720}, std::nullopt, 40, {588, 24 - 144, 144, 144}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewImagePlacementPreference::setMode(c.mode);
        const RectD f = view.newImageFrame(c.pixels, c.dpi, c.cascade);
        EXPECT_NEAR(f.x, c.frame.x, 1e-9);
        EXPECT_NEAR(f.y, c.frame.y, 1e-9);
        EXPECT_NEAR(f.width, c.frame.width, 1e-9);
        EXPECT_NEAR(f.height, c.frame.height, 1e-9);
    }
}

// The area is 100 x 100 with a gap of 12. Two images of 40 need 40 + 12 + 40 = 92 and fit. Of
// three images of 90 only one has room, so two did not fit. One of 200 could not fit even alone
// and counts as too large, which comes first when both kinds occur.
TEST(SheetViewDrops, PackingNotes) {
    const std::string large1 =
        "1 image is larger than the printable area at its size \u2014 left at that size, top left";
    const std::string large2 =
        "2 images are larger than the printable area at their size \u2014 left at that size, top left";
    const std::string unfit1 = "1 image did not fit at its size \u2014 stacked at the top left";
    const std::string unfit2 = "2 images did not fit at their size \u2014 stacked at the top left";
    struct Case {
        const char* name;
        std::vector<SizeD> sizes;
        std::optional<std::string> note;
    } cases[] = {
        {"all fit", {{40, 40}, {40, 40}}, std::nullopt},
        {"one too large", {{200, 200}, {40, 40}}, large1},
        {"two did not fit", {{90, 90}, {90, 90}, {90, 90}}, unfit2},
        {"both kinds", {{200, 200}, {90, 90}, {300, 300}, {90, 90}}, large2 + " \u00b7 " + unfit1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetView view;
        SheetDocument d;
        std::vector<std::size_t> indices;
        for (const auto& size : c.sizes) {
            indices.push_back(d.images.size());
            d.images.push_back(placed(URL::fileURL("/p/x.jpg"), {300, 300, size.width, size.height}));
        }
        view.setDocument(d);
        EXPECT_EQ(view.packImages(indices, {18, 18, 100, 100}, 12), c.note);
    }
}

// The old image starts at y 18, the lower edge of the printable area, so no room is left below it.
// The new images are stacked at the top left, the second one 24 points further right and down. The
// old image moves from index 1 to 0, which leaves the new ones last and in their own order.
TEST(SheetViewDrops, AnEmptyBandStacksEveryNewImageLastInOrder) {
    SheetView view;
    SheetDocument d;
    d.images.push_back(placed(URL::fileURL("/p/new1.jpg"), {300, 300, 50, 60}));
    d.images.push_back(placed(URL::fileURL("/p/old.jpg"), {18, 18, 100, 100}));
    d.images.push_back(placed(URL::fileURL("/p/new2.jpg"), {300, 300, 70, 80}));
    view.setDocument(d);
    const Uuid new1 = d.images[0].id, old = d.images[1].id, new2 = d.images[2].id;
    EXPECT_EQ(view.placeNewImages({new1, new2}), std::optional<std::string>("2 images are larger than the printable "
                                                                            "area at their size \u2014 left at that "
                                                                            "size, top left"));
    const auto& images = view.document().images;
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].id, old);
    EXPECT_EQ(images[1].id, new1);
    EXPECT_EQ(images[2].id, new2);
    EXPECT_EQ(images[1].frame, (RectD{18, 774 - 60, 50, 60}));
    EXPECT_EQ(images[2].frame, (RectD{42, 774 - 80 - 24, 70, 80}));
}

// Members are built in the order they are declared: settings needs the folder of sources, and
// recent needs settings.
struct AddFixture {
    CanvasWindow w;
    FakeSources sources;
    Settings settings{sources.folder() / "settings.json"};
    RecentDocuments recent{settings};
    AddFixture() {
        w.view->setCache(sources.makeCache());
        w.view->setRecentDocuments(&recent);
    }
    // Decoding ends through the event loop, so a test has to pump events before it looks at the
    // finished state. Each finished add appends one list of files to the delegate's record.
    bool waitForAdd(std::size_t adds = 1) {
        return testing::processEventsUntil([&] { return w.delegate.addedFiles.size() >= adds; });
    }
};

// The file that cannot be decoded has an image at first and loses it when decoding ends. For
// b.tif, 360 / 180 * 72 = 144 and 720 / 180 * 72 = 288. The recent list has the newest file first,
// while the delegate gets them in the order added. One undo empties the sheet, so dropping the
// broken image must not become a step of its own.
TEST(SheetViewDrops, FinishingDropsUndecodedFilesSelectsTheLastAndNotes) {
    NewImagePlacementPreference::setMode(NewImagePlacementMode::actualSize);
    AddFixture f;
    const URL a = f.sources.add("a.jpg", FakeSource{{720, 360}, std::nullopt});
    const URL broken = f.sources.add("broken.jpg", std::nullopt);
    const URL b = f.sources.add("b.tif", FakeSource{{360, 720}, std::pair<double, double>{180, 180}});
    f.w.view->addImages({a, broken, b}, true);
    ASSERT_EQ(f.w.view->document().images.size(), 3u);
    ASSERT_TRUE(f.waitForAdd());
    const auto& images = f.w.view->document().images;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].sourceURL, a);
    EXPECT_EQ(images[1].sourceURL, b);
    EXPECT_EQ(images[1].frame.width, 144);
    EXPECT_EQ(images[1].frame.height, 288);
    EXPECT_EQ(f.w.view->selectedIDs(), std::set<Uuid>{images[1].id});
    EXPECT_EQ(f.w.view->anchorID(), images[1].id);
    EXPECT_EQ(f.recent.recentDocuments(), (std::vector<std::filesystem::path>{b.path(), a.path()}));
    EXPECT_EQ(f.w.delegate.addedFiles[0], (std::vector<URL>{a, b}));
    EXPECT_EQ(f.w.undo().undoActionName(), "Add Images");
    f.w.undo().undo();
    EXPECT_TRUE(f.w.view->document().images.empty());
    EXPECT_FALSE(f.w.undo().canUndo());
}

// On a sheet that began empty, the decoded images end up in the grid that gridArrange gives for
// their pixel sizes. That layout belongs to the add step, so one undo removes everything. With
// noteRecent false the recent list stays empty.
TEST(SheetViewDrops, FitToPageOnAnEmptySheetArrangesWithoutAStep) {
    NewImagePlacementPreference::setMode(NewImagePlacementMode::fitToPage);
    AddFixture f;
    const URL a = f.sources.add("a.jpg", FakeSource{{600, 400}, std::nullopt});
    const URL b = f.sources.add("b.jpg", FakeSource{{400, 600}, std::nullopt});
    f.w.view->addImages({a, b}, false);
    ASSERT_TRUE(f.waitForAdd());
    EXPECT_TRUE(f.recent.recentDocuments().empty());
    const auto expected = gridArrange({{600, 400}, {400, 600}}, nullptr, {18, 18, 576, 756}, 12);
    EXPECT_EQ(framesOf(*f.w.view), expected);
    EXPECT_EQ(f.w.undo().undoActionName(), "Add Images");
    f.w.undo().undo();
    EXPECT_TRUE(f.w.view->document().images.empty());
    EXPECT_FALSE(f.w.undo().canUndo());
}

// With an image already present, the new ones cascade by 24 points instead of forming a grid: k =
// 2 has x 66 and a top edge of 726.
TEST(SheetViewDrops, FitToPageOntoImagesCascadesAndRedoBringsTheRefit) {
    NewImagePlacementPreference::setMode(NewImagePlacementMode::fitToPage);
    AddFixture f;
    SheetDocument d;
    d.images.push_back(placed(f.sources.add("old.jpg", FakeSource{{100, 100}, std::nullopt}), {300, 100, 100, 100}));
    f.w.view->setDocument(d);
    std::vector<URL> urls;
    for (const char* name : {"n1.jpg", "n2.jpg", "n3.jpg"}) {
        urls.push_back(f.sources.add(name, FakeSource{{1000, 500}, std::nullopt}));
    }
    f.w.view->addImages(urls, true);
    ASSERT_TRUE(f.waitForAdd());
    EXPECT_TRUE(f.w.delegate.notes.empty());
    const auto& images = f.w.view->document().images;
    ASSERT_EQ(images.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(images[k + 1].frame.x, 18 + 24 * k, 1e-9);
        EXPECT_NEAR(images[k + 1].frame.maxY(), 774 - 24 * k, 1e-9);
        EXPECT_NEAR(images[k + 1].frame.width, 259.2, 1e-9);
        EXPECT_NEAR(images[k + 1].frame.height, 129.6, 1e-9);
    }
    // This is a copy, since images refers to the live document that undo is about to change. Redo
    // can bring these frames back because undoing first saves the list as it stands at that
    // moment.
    const auto refitted = images;
    f.w.undo().undo();
    EXPECT_EQ(f.w.view->document().images.size(), 1u);
    f.w.undo().redo();
    EXPECT_EQ(f.w.view->document().images, refitted);
}

// The cache outlives the window here, so the load begun by addImages can end after the view is
// gone. Its callback holds a QPointer that is null by then. The empty preload gives the test a
// callback of its own to wait for while events are processed.
TEST(SheetViewDrops, ACanvasGoneBeforeDecodingIsNotTouched) {
    NewImagePlacementPreference::setMode(NewImagePlacementMode::actualSize);
    FakeSources sources;
    auto cache = sources.makeCache();
    bool finished = false;
    {
        CanvasWindow w;
        w.view->setCache(cache);
        w.view->addImages({sources.add("a.jpg", FakeSource{{100, 100}, std::nullopt})}, false);
    }
    cache->preload({}, [&](SourceImageCache::Entries) { finished = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return finished; }));
}

}  // namespace
}  // namespace palomir
