#pragma once

// The canvas's tests: tiny decoded sources from a fake decoder, a canvas in a scroll view
// inside a window with an undo manager, and the picture the canvas paints.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/source_image_cache.h"
#include "platform/graphics/image_rendering.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "platform/ui/screen.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/undo_manager.h"
#include "sheet/test_support/sheet_test_support.h"
#include "views/sheet/sheet_view.h"
#include "views/sheet/testing/fake_responder.h"
#include "views/sheet/testing/fake_sheet_view_delegate.h"

namespace palomir::sheet_view_test {

// width × height RGB: the top-left quadrant red, top-right green, bottom-left blue,
// bottom-right white (rows top-down).
inline Image quadrantPicture(int width, int height) {
    Bitmap b{width, height, std::size_t(width) * 3, BitmapFormat::RGB8, {}};
    b.data.resize(b.bytesPerRow * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2, top = y < height / 2;
            std::uint8_t r = 255, g = 255, bl = 255;
            if (left && top) g = bl = 0;
            if (!left && top) r = bl = 0;
            if (left && !top) r = g = 0;
            std::uint8_t* p = b.data.data() + y * b.bytesPerRow + x * 3;
            p[0] = r, p[1] = g, p[2] = bl;
        }
    return Image::fromBitmap(b);
}

// One grey level, or a left-to-right ramp from `level` to 255 - `level` when `ramp`.
inline Image greyPicture(int width, int height, std::uint8_t level, bool ramp = false) {
    Bitmap b{width, height, std::size_t(width), BitmapFormat::Gray8, {}};
    b.data.resize(b.bytesPerRow * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double t = width > 1 ? double(x) / (width - 1) : 0;
            b.data[y * b.bytesPerRow + x] = ramp ? std::uint8_t(level + t * (255 - 2 * level)) : level;
        }
    return Image::fromBitmap(b);
}

struct FakeSource {
    PixelSize pixelSize;
    std::optional<std::pair<double, double>> dpi;
    std::optional<Image> preview;  // defaults to a quadrant picture of the pixel size's aspect
};

// Files in a temporary folder that a fake decoder "decodes" to the sources given; a file
// without a source does not decode.
class FakeSources {
public:
    FakeSources() : folder_(std::filesystem::temp_directory_path() / ("sheetview-" + Uuid::random().string())) {
        std::filesystem::create_directories(folder_);
    }
    ~FakeSources() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    URL add(const std::string& name, std::optional<FakeSource> source) {
        const auto path = folder_ / name;
        std::ofstream(path) << name;
        if (source) {
            if (!source->preview) {
                const double w = source->pixelSize.width, h = source->pixelSize.height;
                const double scale = std::min(1.0, 60 / std::max(w, h));
                source->preview = quadrantPicture(std::max(2, int(w * scale)), std::max(2, int(h * scale)));
            }
            (*sources_)[path.native()] = *source;
        }
        return URL::fileURL(path);
    }

    std::shared_ptr<SourceImageCache> makeCache() const {
        auto sources = sources_;
        return std::make_shared<SourceImageCache>(
            1600, [sources](const std::filesystem::path& path, int) -> std::optional<SourceImageCache::Entry> {
                auto it = sources->find(path.native());
                if (it == sources->end()) return std::nullopt;
                const FakeSource& s = it->second;
                return SourceImageCache::Entry{*s.preview, s.pixelSize, s.dpi, {}, {}, false, {}};
            });
    }

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::shared_ptr<std::map<std::string, FakeSource>> sources_ = std::make_shared<std::map<std::string, FakeSource>>();
};

// A window whose screen holds a responder around a scroll view around the canvas.
struct CanvasWindow {
    ScreenWindow* window = nullptr;
    testing::FakeResponder* responder = nullptr;
    QScrollArea* scroll = nullptr;
    SheetView* view = nullptr;
    testing::FakeSheetViewDelegate delegate;

    explicit CanvasWindow(QSize viewport = {700, 900}, std::set<std::string> actions = {}) {
        auto screen = std::make_unique<Screen>();
        auto* layout = new QVBoxLayout(screen.get());
        layout->setContentsMargins(0, 0, 0, 0);
        responder = new testing::FakeResponder(std::move(actions));
        layout->addWidget(responder);
        auto* inner = new QVBoxLayout(responder);
        inner->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(false);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        inner->addWidget(scroll);
        view = new SheetView;
        scroll->setWidget(view);
        view->setDelegate(&delegate);
        scroll->setFixedSize(viewport);
        window = new ScreenWindow(std::move(screen));
        window->show();
        view->updateFrameForZoom();
        QApplication::processEvents();
    }
    ~CanvasWindow() { delete window; }
    CanvasWindow(const CanvasWindow&) = delete;
    CanvasWindow& operator=(const CanvasWindow&) = delete;

    UndoManager& undo() const { return *window->undoManager(); }
};

using sheet_test::placed;

inline std::vector<RectD> framesOf(const SheetView& view) {
    std::vector<RectD> frames;
    for (const auto& image : view.document().images) frames.push_back(image.frame);
    return frames;
}

// What the canvas paints, as ARGB32.
inline QImage grabbed(SheetView& view) { return view.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// A y-up view point's pixel.
inline QColor pixelAt(const QImage& image, const SheetView& view, double x, double y) {
    return image.pixelColor(int(std::floor(x)), int(std::floor(view.height() - y)));
}

}  // namespace palomir::sheet_view_test
