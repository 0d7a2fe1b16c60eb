// The layout's mirror box and its remembered settings, and the reload of changed source files.

#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include "platform/foundation/settings.h"

namespace palomir {
namespace {

using testing::PrintLayoutTest;
using testing::processEventsUntil;

// Starts each test without stored mirror settings, since the shared store could still hold a value
// written by an earlier test.
class MirrorTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        Settings::shared().remove("SheetLayoutMirrorNegatives");
        Settings::shared().remove("SheetLayoutMirrorPositives");
    }
    const SheetLayout& sheet(SheetLayoutViewController& layout) const { return layout.sheetView().document().layout; }
};

TEST_F(MirrorTest, TheBoxShowsAndWritesTheSettingOfTheCurrentOutputMode) {
    // Set before the layout opens: with it on, opening loads the stored setting for positives.
    // WithoutNegativesNothingIsLoaded checks the opposite case.
    VarnelFeatureSet::current().negativeDomain = true;
    Settings::shared().setBool("SheetLayoutMirrorPositives", true);
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    const bool negativesBefore = sheet(*layout).mirrorDefault;  // no stored key: the sheet's own
    EXPECT_TRUE(sheet(*layout).mirrorPositive);

    layout->applyOutputMode(SheetOutputMode::qtrPositive);
    QCheckBox& box = *layout->viewOptions().mirrorImagesCheckbox();
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(box.toolTip().startsWith("Flips the positive left to right."));
    // The box was checked, so the click turns mirroring off. It must reach both the sheet and the
    // store, and leave the negatives' value alone.
    box.click();
    EXPECT_FALSE(sheet(*layout).mirrorPositive);
    EXPECT_EQ(sheet(*layout).mirrorDefault, negativesBefore);
    EXPECT_EQ(Settings::shared().getBool("SheetLayoutMirrorPositives"), false);
    EXPECT_FALSE(Settings::shared().getBool("SheetLayoutMirrorNegatives"));

    // The same box now shows the other mode's setting, unaffected by the click above.
    layout->applyOutputMode(SheetOutputMode::negativeFilm);
    EXPECT_EQ(box.isChecked(), negativesBefore);
    EXPECT_TRUE(box.toolTip().startsWith("Flips the film image left to right."));

    // Calibration targets: off and disabled, both settings kept for later.
    layout->sheetView().modifyDocument(
        [](SheetDocument& d) { d.layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB; });
    // The document was changed directly, so the test asks the box to refresh.
    layout->viewOptions().refreshMirrorCheckbox();
    EXPECT_FALSE(box.isEnabled());
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.toolTip().toStdString(), "Calibration targets print exactly as authored, never mirrored.");
    EXPECT_EQ(sheet(*layout).mirrorDefault, negativesBefore);
    EXPECT_FALSE(sheet(*layout).mirrorPositive);
}

// The stored value is true, yet the sheet's stays false because this test does not turn on the
// negative domain.
TEST_F(MirrorTest, WithoutNegativesNothingIsLoaded) {
    Settings::shared().setBool("SheetLayoutMirrorPositives", true);
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    EXPECT_FALSE(sheet(*layout).mirrorPositive);
}

class ReloadTest : public PrintLayoutTest {
protected:
    // The status line once `decodes` decodes have started and their completion had time to
    // arrive (at once when it shows `expected`).
    static std::string statusAfterDecodes(SheetLayoutViewController& layout, int decodes,
                                          const std::string& expected = {}) {
        // The decode count grows over the cache's life, so callers pass their earlier count plus
        // the decodes they expect. The count can be reached before the completion has written its
        // text, hence the second wait. Without an expected text it normally runs to its short
        // limit, giving an unwanted message time to appear.
        processEventsUntil([&] { return layout.cache()->decodeCount() >= decodes; });
        processEventsUntil([&] { return layout.statusLabel()->text().toStdString() == expected; },
                           expected.empty() ? 300 : 10000);
        return layout.statusLabel()->text().toStdString();
    }
    // Emits the signal Qt sends when the application comes to the front, which is what triggers
    // the check for changed files here.
    static void becomeActive() { emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); }
};

TEST_F(ReloadTest, ChangedFilesAreDecodedOnceAndNamedOnce) {
    const auto a = image("a.tif"), b = image("b.tif");
    // The file a is placed three times, so the counts below also show that it is decoded once per
    // reload.
    SheetLayoutViewController* layout = openLayout({a, a, b, a});
    ASSERT_TRUE(layout);
    const std::string quiet = layout->statusLabel()->text().toStdString();
    int decodes = layout->cache()->decodeCount();

    // Nothing changed: no decoding, the status line alone.
    becomeActive();
    // The count is already reached, so only the wait for the status text takes time.
    EXPECT_EQ(statusAfterDecodes(*layout, decodes), quiet);
    EXPECT_EQ(layout->cache()->decodeCount(), decodes);

    image("a.tif", 320, 200, 90);
    // Waits until the cache sees the rewritten file as stale; activating earlier could find
    // nothing to reload.
    processEventsUntil([&] { return !layout->cache()->staleURLs({a}).empty(); });
    becomeActive();
    EXPECT_EQ(statusAfterDecodes(*layout, decodes + 1, "Reloaded changed image: a.tif"),
              "Reloaded changed image: a.tif");
    EXPECT_EQ(layout->cache()->decodeCount(), decodes + 1);
    EXPECT_EQ(layout->cache()->lookup(a)->pixelSize.width, 320);
    decodes = layout->cache()->decodeCount();

    // The button forces a reload, so both files are decoded although neither has changed since.
    layout->imageList().reloadImagesButton()->click();
    EXPECT_EQ(statusAfterDecodes(*layout, decodes + 2, "Reloaded 2 changed images: a.tif, b.tif"),
              "Reloaded 2 changed images: a.tif, b.tif");

    // A file gone since is left out of the report; alone it writes nothing.
    std::filesystem::remove(b);
    decodes = layout->cache()->decodeCount();
    layout->imageList().reloadImagesButton()->click();
    // The missing file still counts as a decode, so the count rises by two while only one name is
    // reported.
    EXPECT_EQ(statusAfterDecodes(*layout, decodes + 2, "Reloaded changed image: a.tif"),
              "Reloaded changed image: a.tif");
    // Removing each placement of a leaves b, whose file is gone, as the only path to reload.
    layout->sheetView().modifyDocument([&](SheetDocument& d) {
        std::erase_if(d.images, [&](const PlacedImage& i) { return i.sourceURL.path() == a; });
    });
    layout->refreshStatusLine();
    // Taken after the edit and the refresh, so a later difference can only come from the reload.
    const std::string before = layout->statusLabel()->text().toStdString();
    decodes = layout->cache()->decodeCount();
    layout->imageList().reloadImagesButton()->click();
    EXPECT_EQ(statusAfterDecodes(*layout, decodes + 1), before);
}

}  // namespace
}  // namespace palomir
