// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/image_rendering.h"

#include "views/panels/color_matching_image_view_controller.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "views/controls/color_preview_image_view.h"

namespace palomir {
namespace {

// Keeps the files in order of arrival, so a repeated or missing report shows up in the count.
struct Recorder : ColorMatchingViewControllerDelegate {
    std::vector<std::filesystem::path> files;
    void colorMatchingImageDidChange(const std::filesystem::path& file) override { files.push_back(file); }
};

// Packs the paths as local file URLs, the form in which a file drag carries them.
std::unique_ptr<QMimeData> files(const std::vector<std::filesystem::path>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
    data->setUrls(urls);
    return data;
}

TEST(ColorMatchingImageViewControllerTest, EveryRouteHandsTheFileToItsOwnDelegate) {
    testing::TempDir dir;
    const auto jpeg = dir / "print.jpg";
    // Four RGB pixels of 3 bytes make the 12-byte row, and four rows make the 48 bytes. The file
    // has to be a real image, because the well and the open panel both report a file only when
    // they have an image for it.
    Image::fromBitmap(Bitmap{4, 4, 12, BitmapFormat::RGB8, std::vector<std::uint8_t>(48, 90)})
        .vips()
        .write_to_file(jpeg.c_str());
    ColorMatchingImageViewController panel;
    ColorMatchingImageViewController otherPanel;
    Recorder recorder;
    panel.delegate = &recorder;

    EXPECT_FALSE(panel.dropArea->acceptsFiles({dir / "a.png"}));
    EXPECT_TRUE(panel.dropArea->acceptsFiles({dir / "a.TIFF"}));
    auto two = files({jpeg, jpeg});
    // The test calls performDragOperation directly, with no earlier drag step, so it sets the flag
    // itself.
    panel.dropArea->fileTypeIsOk = true;
    panel.dropArea->performDragOperation(*two);  // several files: the default does nothing
    EXPECT_TRUE(recorder.files.empty());
    auto one = files({jpeg});
    panel.dropArea->performDragOperation(*one);
    EXPECT_EQ(recorder.files, std::vector<std::filesystem::path>{jpeg});

    // Both panels receive this post. The first one ignores it because the view is not its own, and
    // the second has no delegate to tell.
    otherPanel.imageView->droppedFilePath = jpeg;
    NotificationCenter::shared().post(kDidDragImage, otherPanel.imageView);
    EXPECT_EQ(recorder.files.size(), 1u);  // another panel's well
    panel.imageView->droppedFilePath = jpeg;
    NotificationCenter::shared().post(kDidDragImage, panel.imageView);
    EXPECT_EQ(recorder.files.size(), 2u);

    testing::InstalledFilePanelService panels;
    // An empty response stands for a cancelled panel, so the count stays at 2 until the next
    // response names the file.
    panels->enqueueOpenResponse({});
    panel.openImage();
    EXPECT_EQ(recorder.files.size(), 2u);
    panels->enqueueOpenResponse({jpeg});
    panel.openImage();
    EXPECT_EQ(recorder.files.size(), 3u);
}

}  // namespace
}  // namespace palomir
