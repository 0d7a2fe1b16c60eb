#include "predictor/ui/predictor_image_preview_view_controller.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <sstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/test_support/jpeg_header.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "predictor/engine/predictor_notifications.h"
#include "views/controls/color_preview_image_view.h"

namespace palomir {
namespace {

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new palomir::testing::AppHostEnvironment);

// 64 × 32: the left half white, the right half black (or one grey all over).
std::filesystem::path writePicture(const std::filesystem::path& path, int left = 255, int right = 0) {
    QImage image(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, x < 32 ? QColor(left, left, left) : QColor(right, right, right));
    EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    return path;
}

// A target from L* 95 down to 10 with constant a* 2 and b* 4, in no particular order.
std::vector<CIELab> target() {
    std::vector<CIELab> lab;
    // 37 shares no factor with 256, so i·37 mod 256 takes each value from 0 to 255 once. The full
    // ramp is there but shuffled: i = 0 gives L* 95, i = 1 gives 82.67 and i = 7 gives 94.
    for (int i = 0; i < 256; ++i) lab.emplace_back(95 - 85.0 * ((i * 37) % 256) / 255, 2, 4);
    return lab;
}

class PredictorImagePreviewTest : public ::testing::Test {
protected:
    void open(const std::filesystem::path& path) {
        panel.loadImage(path);
        // hasOpenedImage stays true after a first image, so this wait suits one open per test. A
        // failed ASSERT leaves the helper and not the test that called it.
        ASSERT_TRUE(
            palomir::testing::processEventsUntil([&] { return panel.sourceImageName && panel.hasOpenedImage(); }));
        // The condition never holds, so this processes events until the time limit runs out.
        palomir::testing::processEventsUntil([] { return false; }, 50);
    }
    // The tests read x 8 and x 56, well inside the left and right halves and clear of the edge at
    // 32.
    QColor shown(int x, int y) const { return panel.mainImageView->image().pixelColor(x, y); }
    void save() {
        panel.didPressSaveImage();
        // The flag is set within the press and cleared in the same main-queue closure that runs
        // the save panel and writes the file. Once the wait ends, the file has been written or the
        // alert raised.
        ASSERT_TRUE(palomir::testing::processEventsUntil([&] { return !panel.isSaving(); }));
    }

    palomir::testing::TempDir dir;
    // Declared before the panel, so the services are installed when it is built and outlive it.
    palomir::testing::InstalledFilePanelService panels;
    palomir::testing::InstalledAlertService alerts;
    PredictorImagePreviewViewController panel;
};

TEST_F(PredictorImagePreviewTest, ProofMapsWhiteAndBlackOntoTheTargetEnds) {
    open(writePicture(dir / "wb.png"));
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification, target());
    // A payload of the wrong type must leave the target just received in place.
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification, std::string("not a target"));
    ASSERT_EQ(panel.targetLab.size(), 256u);
    const auto rows =
        palomir::testing::transiccRows({"-i*Lab", "-o*sRGB", "-n", "-v0"}, "100 2 4\n0 2 4\n95 2 4\n10 2 4\n");
    ASSERT_EQ(rows.size(), 4u) << "transicc (liblcms2-utils) gave nothing";
    for (int segment : {1, 2}) {
        SCOPED_TRACE(segment);
        panel.previewModeControl->setSelectedSegment(segment);
        panel.updatePreview();
        // Rows 0 and 1 are L* 100 and 0, the stretched ends for segment 1; rows 2 and 3 are the
        // target's own ends, 95 and 10.
        const auto& white = rows[segment == 1 ? 0 : 2];
        const auto& black = rows[segment == 1 ? 1 : 3];
        for (int c = 0; c < 3; ++c) {
            const auto channel = [c](QColor q) { return c == 0 ? q.red() : c == 1 ? q.green() : q.blue(); };
            // L* 100 with a* 2 and b* 4 needs more red than sRGB holds, so the tool's value is
            // clamped to what a pixel can store.
            EXPECT_NEAR(channel(shown(8, 16)), std::clamp(white[static_cast<std::size_t>(c)], 0.0, 255.0), 2) << c;
            EXPECT_NEAR(channel(shown(56, 16)), std::clamp(black[static_cast<std::size_t>(c)], 0.0, 255.0), 2) << c;
        }
    }
    // With segment 0 the original white returns although a target is still set.
    panel.previewModeControl->setSelectedSegment(0);
    panel.updatePreview();
    EXPECT_EQ(shown(8, 16), QColor(255, 255, 255));
}

TEST_F(PredictorImagePreviewTest, EmptyTargetShowsAndSavesNothingButSegmentZeroSavesTheImage) {
    // Before an image there is nothing to save: Save Proof… waits for one and says so.
    EXPECT_FALSE(panel.saveImageButton->isEnabled());
    EXPECT_EQ(panel.saveImageButton->toolTip(), "Open or drop an image to save its proof");
    open(writePicture(dir / "a.final.png", 200, 60));
    EXPECT_TRUE(panel.saveImageButton->toolTip().isEmpty());
    // No target has been set, so both proof segments show the picture as opened and refuse to
    // save.
    for (int segment : {1, 2}) {
        panel.previewModeControl->setSelectedSegment(segment);
        panel.updatePreview();
        EXPECT_EQ(shown(8, 16), QColor(200, 200, 200));
        panel.didPressSaveImage();
        EXPECT_FALSE(panel.isSaving());
        EXPECT_TRUE(panel.saveImageButton->isEnabled());
    }
    EXPECT_TRUE(panels->saveRequests().empty());

    panel.previewModeControl->setSelectedSegment(0);
    // Choice 1 is TIFF, the second entry of the format list.
    panels->enqueueSaveResponse(dir / "unchanged.tif", 1);
    save();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    const SavePanelRequest& request = panels->saveRequests().front();
    EXPECT_EQ(request.nameFieldStringValue, "a.final-print proof");
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"jpg", "jpeg"}));
    ASSERT_TRUE(request.choice);
    EXPECT_EQ(request.choice->label, "Format:");
    ASSERT_EQ(request.choice->items.size(), 2u);
    EXPECT_EQ(request.choice->items[0].title, "JPEG");
    EXPECT_EQ(request.choice->items[1].title, "TIFF");
    EXPECT_EQ(request.choice->items[1].allowedExtensions.front(), "tiff");
    QImage saved(QString::fromStdString((dir / "unchanged.tif").string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixelColor(8, 16), QColor(200, 200, 200));
    EXPECT_EQ(saved.pixelColor(56, 16), QColor(60, 60, 60));
    // The pixels read back say nothing about compression or an embedded profile, so the tags are
    // read as well.
    const std::string info = ProcessRunner{"tiffinfo", {(dir / "unchanged.tif").string()}}.run().standardOutput;
    for (const char* expected : {"Samples/Pixel: 3", "Compression Scheme: None", "ICC Profile"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;

    // An empty name falls back to the fixed proposal, just as a missing one does.
    panel.sourceImageName = "";
    EXPECT_EQ(panel.proposedFileName(), "PLM print proof");
}

TEST_F(PredictorImagePreviewTest, OnlyTheLatestOpenAndItsOwnDropsCount) {
    const auto a = writePicture(dir / "a.png", 30, 30);
    const auto b = writePicture(dir / "b.png", 220, 220);
    panel.previewModeControl->setSelectedSegment(0);
    panel.loadImage(a);
    // Called before events are processed for the first load, so both may be under way together.
    panel.loadImage(b);
    ASSERT_TRUE(palomir::testing::processEventsUntil([&] { return panel.hasOpenedImage(); }));
    // Goes on processing events so that a late result for the first file would show if it were not
    // dropped.
    palomir::testing::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(shown(8, 16), QColor(220, 220, 220));
    EXPECT_EQ(panel.sourceImageName, "b");

    ColorPreviewImageView other;
    // This view has a dropped file too, so the sender alone decides that the panel ignores it.
    other.droppedFilePath = a;
    NotificationCenter::shared().post(kDidDragImage, &other);
    EXPECT_EQ(panel.sourceURL, b);
    panel.mainImageView->droppedFilePath = a;
    NotificationCenter::shared().post(kDidDragImage, panel.mainImageView);
    // loadImage sets the path before decoding, so no wait is needed.
    EXPECT_EQ(panel.sourceURL, a);
}

TEST_F(PredictorImagePreviewTest, ProofIsWrittenAsAQuality90JpegAndAFailedWriteSaysSoOnce) {
    open(writePicture(dir / "wb.png"));
    // The control still stands on its initial segment 2, so the save writes a proof.
    panel.setPredictorTarget(target());
    panels->enqueueSaveResponse(dir / "proof.jpg", 0);
    save();
    const auto jpeg = graphics_test::readJpegHeader(readFile(dir / "proof.jpg"));
    ASSERT_TRUE(jpeg.read);
    EXPECT_EQ(jpeg.width, 64u);
    // Quality determines a JPEG's quantisation tables, so matching tables show the setting used.
    EXPECT_EQ(jpeg.tables, graphics_test::jpegQualityTables(90));

    // The parent folder does not exist, which makes the write fail.
    const auto missing = dir / "gone" / "proof.tif";
    panels->enqueueSaveResponse(missing, 1);
    alerts->enqueueResponse(0);
    save();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could Not Save Image");
    EXPECT_NE(alerts->alerts()[0].informativeText.find(missing.string()), std::string::npos);
    // A failed write must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

}  // namespace
}  // namespace palomir
