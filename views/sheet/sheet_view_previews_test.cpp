/*
 * Checks the picture SheetView produces for one placed image in each preview mode, and when it is
 * rebuilt. Expected pixels come from calling the edit, rotation and negative rendering functions
 * directly, while the view's build and render counters show whether a cache answered.
 * PreviewFixture decodes its source once and hands that same entry to each preview() call, so
 * differences between calls come from the document or the view's settings.
 */
#include "sheet/sheet_renderer.h"
#include "sheet/tone_edits.h"
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include "views/qimage_conversion.h"

namespace palomir {
namespace {

using namespace sheet_view_test;

// Averages grey from 0 for black to 255 for white, for checks where exact pixels don't matter. The
// image needs at least one pixel, since the sum is divided by the pixel count.
double meanLevel(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) sum += qGray(grey.pixel(x, y));
    return sum / (grey.width() * grey.height());
}

// Both sides are brought to one format first, because QImage's comparison also takes the storage
// format into account.
bool samePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// The member order matters: entry is initialized by decode(url), which uses w, sources and url, so
// these must be declared before it.
struct PreviewFixture {
    CanvasWindow w;
    FakeSources sources;
    URL url;
    SourceImageCache::Entry entry;

    // The preview is 30 by 20 pixels while the source claims 3000 by 2000, which lets tests tell
    // the reported size from the actual pixels.
    explicit PreviewFixture(Image picture = quadrantPicture(30, 20), PixelSize size = {3000, 2000})
        : url(sources.add("p.jpg", FakeSource{size, std::nullopt, picture})), entry(decode(url)) {
        SheetDocument d;
        d.images.push_back(placed(url, {100, 100, 300, 200}));
        w.view->setDocument(d);
    }
    SourceImageCache::Entry decode(const URL& source) {
        w.view->setCache(sources.makeCache());
        return *w.view->cache()->entry(source.path());
    }
    SheetView& view() { return *w.view; }
    const PlacedImage& image() { return view().document().images[0]; }
    // Edits go through modifyDocument, the view's own way of changing its document, rather than
    // into the image directly.
    void change(const std::function<void(PlacedImage&)>& edit) {
        view().modifyDocument([&](SheetDocument& d) { edit(d.images[0]); });
    }
    PreviewPicture preview() { return view().previewImage(image(), entry); }
};

TEST(SheetViewPreviews, TheUnchangedPictureCostsNothing) {
    PreviewFixture f;
    const PreviewPicture first = f.preview();
    EXPECT_TRUE(f.view().editedPreviewCache().empty());
    EXPECT_EQ(f.view().previewBuildCount(), 0);
    EXPECT_EQ(first.size, QSizeF(3000, 2000));
    // The one display picture was made by the preview() call above; repainting must not convert it
    // again.
    for (int i = 0; i < 10; ++i) f.view().repaint();
    EXPECT_EQ(f.view().displayPictureRenderCount(), 1);
    EXPECT_EQ(f.view().previewBuildCount(), 0);

    // A rotation leaves the shortcut for unchanged pictures. Both sizes swap, 3000 by 2000 to 2000
    // by 3000 and 30 by 20 to 20 by 30, and the second preview() below is answered from the cache.
    f.change([](PlacedImage& i) { i.rotationQuarterTurns = 1; });
    const PreviewPicture turned = f.preview();
    EXPECT_EQ(turned.size, QSizeF(2000, 3000));
    EXPECT_EQ(turned.pixels.size(), QSize(20, 30));
    f.preview();
    EXPECT_EQ(f.view().previewBuildCount(), 1);
    // Turned back, the image qualifies for the shortcut again, so both counters stay at 1.
    f.change([](PlacedImage& i) { i.rotationQuarterTurns = 0; });
    EXPECT_TRUE(samePixels(f.preview().pixels, first.pixels));
    EXPECT_EQ(f.view().previewBuildCount(), 1);
    EXPECT_EQ(f.view().displayPictureRenderCount(), 1);
}

TEST(SheetViewPreviews, OriginalIsMirroredOnlyForPositiveOutput) {
    PreviewFixture f;
    f.view().modifyDocument([](SheetDocument& d) {
        d.layout.mirrorDefault = true;
        d.layout.mirrorPositive = true;
    });
    // Mirroring is switched on, but the output is still a negative, so the original appears
    // unflipped with red in its top left corner and no build is needed.
    const QImage negativeOutput = f.preview().pixels;
    EXPECT_EQ(f.view().previewBuildCount(), 0);
    EXPECT_EQ(negativeOutput.pixelColor(0, 0), QColor(255, 0, 0));
    // With positive output the same settings flip the original: the green top right quadrant moves
    // to the left, at the cost of one build.
    f.view().modifyDocument([](SheetDocument& d) { d.layout.outputMode = SheetOutputMode::qtrPositive; });
    const QImage positiveOutput = f.preview().pixels;
    EXPECT_EQ(f.view().previewBuildCount(), 1);
    EXPECT_EQ(positiveOutput.pixelColor(0, 0), QColor(0, 255, 0));
}

TEST(SheetViewPreviews, NegativeFollowsTheProcessKind) {
    // Plain inversion turns level 40 into 215, hence the bound of 200. A positive process keeps
    // the picture dark, so its mean must stay below 60.
    PreviewFixture f(greyPicture(8, 8, 40));
    f.view().setPreviewMode(SheetPreviewMode::negative);
    EXPECT_GT(meanLevel(f.preview().pixels), 200);
    f.view().modifyDocument([](SheetDocument& d) { d.defaultProcessKind = ProcessKind::positive; });
    EXPECT_LT(meanLevel(f.preview().pixels), 60);
}

TEST(SheetViewPreviews, CorrectedNegativeTurnsTheCurveIntoTheProcessDomain) {
    const std::vector<double> curve{0, 20, 30, 100};
    const std::vector<double> flipped = CorrectionCurveOrientation::flip(curve);
    const Image source = greyPicture(16, 4, 10, true);
    // The curve must be flipped exactly when its domain differs from the process kind, with a
    // missing domain counted as negative.
    struct Case {
        ProcessKind kind;
        std::optional<CorrectionDomain> domain;
        bool flip;
    } cases[] = {
        {ProcessKind::negative, std::nullopt, false},
        {ProcessKind::negative, CorrectionDomain::negative, false},
        {ProcessKind::negative, CorrectionDomain::positive, true},
        {ProcessKind::positive, std::nullopt, true},
        {ProcessKind::positive, CorrectionDomain::negative, true},
        {ProcessKind::positive, CorrectionDomain::positive, false},
    };
    DigitalNegativeRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " " + (c.domain ? std::string(rawValue(*c.domain)) : "none"));
        PreviewFixture f(source, {16, 4});
        f.view().setPreviewMode(SheetPreviewMode::correctedNegative);
        TileProfile profile;
        profile.curve = curve;
        // The kind is set on the image's profile, not on the document, so this also checks that
        // the profile decides the process.
        profile.processKind = c.kind;
        profile.curveDomain = c.domain;
        f.change([&](PlacedImage& i) { i.profile = profile; });
        const std::vector<double>& used = c.flip ? flipped : curve;
        // The true asks for a mirrored picture, which is what the default layout gives in the
        // negative modes.
        const Image expected = c.kind == ProcessKind::positive ? renderer.renderPositive(source, true, used)
                                                               : renderer.renderNegative(source, true, used);
        EXPECT_TRUE(samePixels(f.preview().pixels, toQImage(expected)));
    }

    // Without a profile there is no curve to apply, so the corrected negative must equal the plain
    // one.
    PreviewFixture plain(source, {16, 4});
    plain.view().setPreviewMode(SheetPreviewMode::negative);
    const QImage negative = plain.preview().pixels;
    plain.view().setPreviewMode(SheetPreviewMode::correctedNegative);
    EXPECT_TRUE(samePixels(plain.preview().pixels, negative));
}

TEST(SheetViewPreviews, SoftProofWithoutRampsAndWithAnOverride) {
    PreviewFixture f;
    f.view().setPreviewMode(SheetPreviewMode::finalSoftProof);
    ImageEdits edits;
    edits.brightness = 0.3;
    f.change([&](PlacedImage& i) {
        i.edits = edits;
        // A profile without ramps leaves the soft proof nothing to simulate, so only the edits and
        // the rotation remain, in that order.
        i.profile = TileProfile{};
        i.rotationQuarterTurns = 1;
    });
    const Image edited = rotateQuarterTurns(applyEdits(edits, f.entry.preview), 1);
    EXPECT_TRUE(samePixels(f.preview().pixels, toQImage(edited)));

    const Image override = greyPicture(30, 20, 90, true);
    f.view().proofOverrideImages().insert_or_assign(f.url.path().native(), override);
    // The preview cached above would still match, since override images are not part of its
    // comparison; it has to be dropped by hand. The new expectation has the quarter turn but not
    // the brightness edit.
    f.view().invalidatePreviews();
    EXPECT_TRUE(samePixels(f.preview().pixels, toQImage(rotateQuarterTurns(override, 1))));
}

TEST(SheetViewPreviews, TheColourKeyOnlyCountsForAManagedSoftProof) {
    PreviewFixture f;
    SheetView& view = f.view();
    // The half turn keeps the image off the shortcut for unchanged pictures, so a cache miss shows
    // up in previewBuildCount().
    f.change([](PlacedImage& i) { i.rotationQuarterTurns = 2; });
    view.modifyDocument([](SheetDocument& d) {
        d.layout.outputMode = SheetOutputMode::positivePrint;
        d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
        d.layout.colorProfilePath = "/profiles/Baryta.icc";
        d.layout.colorIntent = VarnelRenderingIntent::perceptual;
    });
    // The colour settings are complete, but the mode is still the original, so there is no key and
    // the gamut switch below causes no rebuild.
    EXPECT_EQ(view.previewColorKey(), std::nullopt);
    f.preview();
    const int builds = view.previewBuildCount();
    view.setSoftProofGamutCheck(true);
    f.preview();
    EXPECT_EQ(view.previewBuildCount(), builds);

    view.setPreviewMode(SheetPreviewMode::finalSoftProof);
    // The last two fields are black point compensation and the gamut check.
    EXPECT_EQ(view.previewColorKey(), std::optional<std::string>("/profiles/Baryta.icc|perceptual|true|true"));
    f.preview();
    view.setSoftProofGamutCheck(false);
    f.preview();
    // One build for the change of mode, and one because switching the gamut check off changes the
    // key's last field.
    EXPECT_EQ(view.previewBuildCount(), builds + 2);
    view.modifyDocument([](SheetDocument& d) { d.layout.pixelColorMode = PixelColorMode::printerManagedRGB; });
    EXPECT_EQ(view.previewColorKey(), std::nullopt);
}

}  // namespace
}  // namespace palomir
