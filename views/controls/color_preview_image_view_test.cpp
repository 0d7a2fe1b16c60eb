// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/image_rendering.h"

#include "views/controls/color_preview_image_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <memory>

#include "platform/foundation/notification_center.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// The drag events below hold only a raw pointer to this data, so the caller keeps the returned
// owner alive until they have been sent.
std::unique_ptr<QMimeData> urls(const std::vector<QUrl>& list) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(QList<QUrl>(list.begin(), list.end()));
    return data;
}

TEST(ColorPreviewImageViewTest, AcceptsTheFirstImageFileOfADrag) {
    struct Case {
        const char* label;
        std::vector<QUrl> urls;
        std::optional<std::string> accepted;
    };
    // The last case ends in a listed extension and is still refused, because only local files
    // count; the third shows that an unsuitable file does not hide a later good one.
    const std::vector<Case> cases = {
        {"upper-case png", {QUrl::fromLocalFile("/p/A.PNG")}, "/p/A.PNG"},
        {"heic", {QUrl::fromLocalFile("/p/b.heic")}, std::nullopt},
        {"text then jpeg", {QUrl::fromLocalFile("/p/n.txt"), QUrl::fromLocalFile("/p/c.jpg")}, "/p/c.jpg"},
        {"remote", {QUrl("https://example.com/d.jpg")}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto data = urls(c.urls);
        const auto file = ColorPreviewImageView::acceptableFile(data.get());
        EXPECT_EQ(file ? std::optional<std::string>(file->string()) : std::nullopt, c.accepted) << c.label;
        // A new view for each case starts with fileTypeIsOk false, so no verdict carries over from
        // the case before.
        ColorPreviewImageView view;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Sent straight to the widget, which needs no window on screen; the drop test below goes
        // through the window instead.
        QCoreApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted.has_value()) << c.label;
        EXPECT_EQ(view.fileTypeIsOk, c.accepted.has_value()) << c.label;
    }
}

TEST(ColorPreviewImageViewTest, DropShowsTheImageAndPostsOnceBeforeReturning) {
    testing::TempDir dir;
    const auto file = dir / "grey.png";
    // Eight RGB pixels of 3 bytes make 24 bytes a row, and 6 rows make 144 bytes.
    Bitmap b{8, 6, 24, BitmapFormat::RGB8, std::vector<std::uint8_t>(8 * 6 * 3, 128)};
    Image::fromBitmap(b).vips().write_to_file(file.c_str());
    ColorPreviewImageView view;
    std::vector<ColorPreviewImageView*> posted;
    auto token = NotificationCenter::shared().observe(kDidDragImage, [&](const std::any& payload) {
        // The pointer form of any_cast gives null for another payload type instead of throwing, so
        // a wrong payload shows up as a missing entry in the list.
        if (auto* v = std::any_cast<ColorPreviewImageView*>(&payload)) posted.push_back(*v);
    });
    auto data = urls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    view.resize(120, 80);
    view.show();
    // The window handle used below exists only once the native window has been created, and Qt
    // finds the widget under the pointer from the window's geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Enter, move and drop go through the window in the order of a real drag, since Qt picks the
    // receiving widget along the way.
    QCoreApplication::sendEvent(view.windowHandle(), &enter);
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.windowHandle(), &move);
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.windowHandle(), &drop);
    // No event loop runs between the drop and this check, so a single entry proves one post made
    // inside dropEvent.
    EXPECT_EQ(posted, std::vector<ColorPreviewImageView*>{&view});
    EXPECT_EQ(view.droppedFilePath, file);
    ASSERT_TRUE(view.droppedImage());
    EXPECT_EQ(view.droppedImage()->width(), 8);
    // The preview keeps its 8 pixels, which shows that the 1600 passed to thumbnail does not
    // enlarge a small picture.
    EXPECT_EQ(view.image().width(), 8);
}

}  // namespace
}  // namespace palomir
