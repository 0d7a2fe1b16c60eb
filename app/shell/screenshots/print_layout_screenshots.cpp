// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "app/shell/screenshots/print_layout_screenshots.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <stdexcept>

#include "app/shell/app_delegate.h"
#include "app/shell/screenshots/sheet_canvas_screenshot.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

std::unique_ptr<QObject> printLayoutWindow() {
    std::vector<std::filesystem::path> photographs;
    for (int i = 0; i < 6; ++i) photographs.push_back(screenshotPhotograph(i));
    AppDelegate::current()->openURLs(photographs);
    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    if (!layout) throw std::runtime_error("the print layout is not registered");
    QDeadlineTimer deadline(60000);
    auto decoded = [&] {
        const auto& images = layout->sheetView().document().images;
        if (images.size() < photographs.size()) return false;
        for (const auto& image : images)
            if (!layout->cache()->lookup(image.sourceURL.path())) return false;
        return layout->rowControllers().size() == images.size();
    };
    while (!decoded()) {
        if (deadline.hasExpired()) throw std::runtime_error("the photographs did not reach the sheet");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    SheetView& sheet = layout->sheetView();
    // Two columns of three 4 × 2.67-inch prints on Letter, in the order they were handed over.
    sheet.modifyDocument([](SheetDocument& d) {
        d.defaultProfile = TileProfile{{0, 48, 100}, "Neutral Baryta", ProcessKind::positive, std::nullopt};
        std::sort(d.images.begin(), d.images.end(), [](const PlacedImage& a, const PlacedImage& b) {
            return a.sourceURL.path().filename() < b.sourceURL.path().filename();
        });
        for (std::size_t i = 0; i < d.images.size(); ++i) {
            const double x = 36 + double(i % 2) * 288;
            const double y = 792 - 54 - double(i / 2 + 1) * 234;
            d.images[i].frame = RectD{x, y, 252, 216};
        }
    });
    // One print carries its own correction profile; the others follow the sheet's.
    sheet.modifyDocument([](SheetDocument& d) {
        d.images[3].profile = TileProfile{{0, 22, 47, 74, 100}, "Warm Selenium Matte", ProcessKind::positive};
    });
    layout->reloadImageQueue();
    const Uuid chosen = sheet.document().images[2].id;
    sheet.setSelection({chosen}, chosen);
    layout->refreshStatusLine();
    QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(layout->window());
}

}  // namespace palomir
