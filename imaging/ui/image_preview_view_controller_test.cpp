// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/ui/image_preview_view_controller.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <memory>

#include "imaging/ui/image_windows.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "views/controls/color_preview_image_view.h"

namespace palomir {
namespace {

// A 256 × 1 grey wedge, 0 to 255 left to right, RGB.
Image wedge() {
    // The stride of 768 is 256 pixels of three bytes with no padding, so the bytes appended by the
    // loop fill the single row exactly. Pixel x holds the value x in all its channels, which lets
    // the later checks predict a saved pixel from its column number.
    Bitmap b{256, 1, 768, BitmapFormat::RGB8, {}};
    for (int v = 0; v < 256; ++v) b.data.insert(b.data.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    return Image::fromBitmap(b);
}

// Measured paper L* 92, Dmax L* 18, both slightly warm.
const std::vector<CIELab> kMeasured{CIELab(92, 1, 5), CIELab(55, 2, 8), CIELab(18, 1, 3)};

// For column 255 this reads byte 766, the middle byte of the last pixel in the wedge's only row.
int lightnessOf(const Bitmap& b, int x) { return b.row(0)[3 * x + 1]; }  // green follows L* closely

TEST(ImagePreviewTest, ModesAndDmax) {
    ImagePreviewViewController w;
    // Before an image: the canvas says what to do, rather than stay a blank white field.
    EXPECT_TRUE(w.mainImageView->image().isNull());
    EXPECT_EQ(w.mainImageView->emptyText, "Open or drop an image to see it printed with this correction");
    w.resize(400, 300);
    // The canvas is rendered twice at the same size, once with its hint and once with emptyText
    // cleared, so the comparison fails if the hint is not painted. The text is put back
    // afterwards.
    QImage empty(w.mainImageView->size(), QImage::Format_ARGB32);
    w.mainImageView->render(&empty);
    QImage plain(w.mainImageView->size(), QImage::Format_ARGB32);
    const QString kept = w.mainImageView->emptyText;
    w.mainImageView->emptyText.clear();
    w.mainImageView->render(&plain);
    w.mainImageView->emptyText = kept;
    EXPECT_NE(empty, plain);
    // Nor is there anything to save: Save Image… waits for an image and says so.
    EXPECT_FALSE(w.saveImageButton->isEnabled());
    EXPECT_EQ(w.saveImageButton->toolTip(), "Open or drop an image to save its preview");
    // The pixels come from wedge(), so no file has to exist at this path; the name expected from
    // it is the file name without its extension.
    w.setImage(wedge(), std::filesystem::path("/photos/Coast.jpg"));
    EXPECT_EQ(w.sourceImageName, "Coast");
    EXPECT_TRUE(w.saveImageButton->isEnabled());
    EXPECT_TRUE(w.saveImageButton->toolTip().isEmpty());
    auto* modes = w.colorPreviewSelectionControl;
    for (int m = 0; m < 4; ++m) {  // without measurements every mode shows the image as opened
        modes->setSelectedSegment(m);
        w.refreshPreview();
        EXPECT_FALSE(w.shownProof) << m;
        // The window is never shown here, so isVisible() would be false in every mode.
        // isVisibleTo() asks whether the button would appear if its window did.
        EXPECT_EQ(w.simulateDmaxButton->isVisibleTo(&w), m == 1 || m == 2) << m;
    }
    // The pair holds the original and the corrected readings; with the second list empty, the
    // proof in mode 2 has only kMeasured to work from.
    w.updateRamps({kMeasured, {}});
    modes->setSelectedSegment(2);
    w.refreshPreview();
    ASSERT_TRUE(w.shownProof);
    // Column 255 is the wedge's white and column 0 its black, so these two bounds test both ends
    // of the tone scale.
    EXPECT_GE(lightnessOf(*w.shownProof, 255), 250);  // stretched to L* 100
    EXPECT_LE(lightnessOf(*w.shownProof, 0), 5);      // and to L* 0
    // No refreshPreview() follows, so toggling the button must itself renew shownProof. As sRGB
    // codes, a neutral L* 92 is about 232 and L* 18 about 44, which the bounds 240 and 30 tell
    // apart from a stretched proof.
    w.simulateDmaxButton->setChecked(true);
    ASSERT_TRUE(w.shownProof);
    EXPECT_LT(lightnessOf(*w.shownProof, 255), 240);  // paper L* 92 kept
    EXPECT_GT(lightnessOf(*w.shownProof, 0), 30);     // Dmax L* 18 kept
    modes->setSelectedSegment(3);
    w.refreshPreview();
    // The bytes are copied while the Dmax button is still checked, because unchecking it below may
    // replace shownProof.
    const auto fullRange = w.shownProof->data;
    w.simulateDmaxButton->setChecked(false);
    EXPECT_EQ(w.shownProof->data, fullRange);  // mode 3 ignores Dmax
}

TEST(ImagePreviewTest, NotificationsAndHandOver) {
    ImagePreviewViewController w;
    auto& center = NotificationCenter::shared();
    const std::vector<CIELab> corrected{CIELab(10), CIELab(50), CIELab(90)};
    // The message goes through the process-wide centre, so the controller has to be subscribed
    // from construction; the test never calls it directly.
    center.post("com.Quillmoor.updatedColorInkArrays", std::vector<std::vector<CIELab>>{kMeasured, corrected});
    EXPECT_EQ(w.originalMeasurements, kMeasured);
    // The second list was posted dark to light and is expected back light to dark: 10, 50, 90
    // becomes 90, 50, 10. The first list was already light to dark and stays as posted.
    EXPECT_EQ(w.correctedMeasurements, (std::vector<CIELab>{CIELab(90), CIELab(50), CIELab(10)}));
    center.post("com.Quillmoor.updatedColorInkArrays", std::vector<std::vector<CIELab>>{{CIELab(80)}, {}});
    EXPECT_EQ(w.originalMeasurements, std::vector<CIELab>{CIELab(80)});
    EXPECT_EQ(w.correctedMeasurements.size(), 3u);  // an empty second list keeps the old
    // The next three posts carry an empty outer list, a string and a bare number. Each must be
    // dropped without a refresh and without touching the stored readings, hence the count taken
    // beforehand.
    const int refreshes = w.refreshCount;
    center.post("com.Quillmoor.updatedColorInkArrays", std::vector<std::vector<CIELab>>{});
    center.post("com.Quillmoor.updatedColorInkArrays", std::string("wrong"));
    center.post("com.Quillmoor.didUpdateCorrectionCurve", 3.0);
    EXPECT_EQ(w.refreshCount, refreshes);
    EXPECT_EQ(w.originalMeasurements, std::vector<CIELab>{CIELab(80)});
    center.post("com.Quillmoor.didUpdateCorrectionCurve", std::vector<double>{0, 50, 100});
    EXPECT_EQ(w.correctionCurve, (std::vector<double>{0, 50, 100}));

    // The payload is the address of the image view that was dragged onto. This one does not belong
    // to w, so w must not take an image or a name from it.
    ColorPreviewImageView other;
    center.post(kDidDragImage, &other);  // another window's well
    EXPECT_FALSE(w.sourceImageName);

    ScreenFactory factory;
    registerImageWindows(factory);
    EXPECT_EQ(factory.registration("ImagePreviewScene", "ImagePreviewViewController")->windowTitle, "Image Preview");
    auto screen = factory.instantiate("ImagePreviewScene", "ImagePreviewViewController");
    // The cast goes to the interface, as it would for a caller that only wants to hand
    // measurements over without knowing the concrete controller.
    auto* target = dynamic_cast<ImagePreviewSegueTarget*>(screen.get());
    ASSERT_TRUE(target);
    target->prepareImagePreview(kMeasured, corrected, {});
    // The static cast is valid because the factory entry registered above builds exactly this
    // class.
    auto* preview = static_cast<ImagePreviewViewController*>(screen.get());
    EXPECT_EQ(preview->originalMeasurements, kMeasured);
    // Unlike the notification, this route keeps the order given: corrected stays 10, 50, 90.
    EXPECT_EQ(preview->correctedMeasurements, corrected);
    EXPECT_FALSE(preview->correctionCurve);
}

// Members are destroyed in reverse order, so w goes first, while the temporary folder and the
// installed panel and alert services still exist. Keep w declared last.
class ImagePreviewSaveTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    ImagePreviewViewController w;
    void save() {
        // The press returns while the save is still running, so events are pumped until isSaving()
        // turns false. The ASSERT only leaves this helper; the calling test carries on after a
        // timeout.
        w.didPressSaveImage();
        ASSERT_TRUE(testing::processEventsUntil([&] { return !w.isSaving(); }));
    }
};

TEST_F(ImagePreviewSaveTest, FullSizeFilesInBothFormats) {
    // The image is larger than the on-screen proof, which is reduced to 1600 × 1200, a factor of
    // 0.4. The saved file must still be 4000 pixels wide, so it cannot simply be shownProof
    // written out.
    w.setImage(Image::solid(4000, 3000, {0.4, 0.5, 0.6}, PixelDepth::u8), dir / "Big.jpg");
    w.updateRamps({kMeasured, {}});
    w.colorPreviewSelectionControl->setSelectedSegment(1);
    w.refreshPreview();
    ASSERT_TRUE(w.shownProof);
    EXPECT_EQ(w.shownProof->width, 1600);
    EXPECT_EQ(w.shownProof->height, 1200);

    // The answer is queued before the press because the fake panel replies from its queue. The
    // second argument is the index of the chosen format: 0 gives TIFF, 1 gives JPEG.
    panels->enqueueSaveResponse(dir / "out.tif", 0);
    save();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    const SavePanelRequest& request = panels->saveRequests()[0];
    EXPECT_EQ(request.nameFieldStringValue, "Big-PLM preview");
    ASSERT_TRUE(request.choice);
    EXPECT_EQ(request.choice->label, "Format:");
    EXPECT_EQ(request.choice->items[1].allowedExtensions, (std::vector<std::string>{"jpg", "jpeg"}));
    // The tags are read by the external tiffinfo program, so it has to be installed where the test
    // runs.
    const std::string info = ProcessRunner{"tiffinfo", {(dir / "out.tif").string()}}.run().standardOutput;
    for (const char* expected :
         {"Image Width: 4000 Image Length: 3000", "Bits/Sample: 8", "Samples/Pixel: 3", "ICC Profile"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected;
    EXPECT_EQ(info.find("Resolution"), std::string::npos);

    panels->enqueueSaveResponse(dir / "out.jpg", 1);
    save();
    const auto jpeg = openImage(dir / "out.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width(), 4000);
}

TEST_F(ImagePreviewSaveTest, NothingToSaveWithoutRampsAndFailuresAreReported) {
    w.setImage(wedge(), std::nullopt);
    w.colorPreviewSelectionControl->setSelectedSegment(2);
    // The helper is not used here, since the press must return without starting a save or opening
    // a panel.
    w.didPressSaveImage();  // no measurements: nothing
    EXPECT_FALSE(w.isSaving());
    EXPECT_TRUE(panels->saveRequests().empty());

    w.colorPreviewSelectionControl->setSelectedSegment(0);
    // The folder is never created, so writing fails after the panel has been answered. The alert
    // needs its own queued answer and must name the full path.
    const auto missing = dir / "missing" / "x.tif";
    panels->enqueueSaveResponse(missing, 0);
    alerts->enqueueResponse(0);
    save();
    // Without a source path there is no name to put in front, compared with "Big-PLM preview"
    // above.
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "PLM preview");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could Not Save Image");
    EXPECT_NE(alerts->alerts()[0].informativeText.find(missing.string()), std::string::npos);

    // The same controller must be able to save again after the failure. Column 200 of the wedge
    // starts at byte 600 and must still read 200.
    panels->enqueueSaveResponse(dir / "opened.tif", 0);  // mode 0: the image as opened
    save();
    const auto saved = openImage(dir / "opened.tif");
    ASSERT_TRUE(saved);
    EXPECT_EQ(render(*saved, BitmapFormat::RGB8).row(0)[3 * 200], 200);
}

TEST_F(ImagePreviewSaveTest, MeasurementsArrivingDuringTheRenderDoNotChangeTheSavedFile) {
    w.setImage(wedge(), std::nullopt);
    w.updateRamps({kMeasured, {}});
    w.colorPreviewSelectionControl->setSelectedSegment(2);
    // This first file is the reference, saved with no interruption.
    panels->enqueueSaveResponse(dir / "first.tif", 0);
    save();
    panels->enqueueSaveResponse(dir / "second.tif", 0);
    // The press is made directly, because save() would wait for the end and leave no moment at
    // which to post new readings. The two files match only if the second save keeps using the
    // readings it started with.
    w.didPressSaveImage();
    NotificationCenter::shared().post("com.Quillmoor.updatedColorInkArrays",
                                      std::vector<std::vector<CIELab>>{{CIELab(70, 20, 20), CIELab(40, 20, 20)}});
    ASSERT_TRUE(testing::processEventsUntil([&] { return !w.isSaving(); }));
    const auto first = render(*openImage(dir / "first.tif"), BitmapFormat::RGB8);
    const auto second = render(*openImage(dir / "second.tif"), BitmapFormat::RGB8);
    EXPECT_EQ(first.data, second.data);
}

TEST(ImagePreviewCloseTest, ClosingDuringTheRenderSavesNothing) {
    testing::InstalledFilePanelService panels;
    auto w = std::make_unique<ImagePreviewViewController>();
    w->setImage(Image::solid(4000, 3000, {0.5, 0.5, 0.5}, PixelDepth::u8), std::nullopt);
    w->didPressSaveImage();
    // The controller is destroyed while its save is still under way.
    w.reset();
    // The condition never holds, so events are processed for the whole timeout. That gives any
    // late result the chance to open a panel, which the next check would notice.
    testing::processEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(panels->saveRequests().empty());
}

}  // namespace
}  // namespace palomir
