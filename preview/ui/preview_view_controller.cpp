/*
 * Keeps one page with its view state and passes both to the layout and painting code. Loading
 * builds the new page completely before installing it, and installing resets scroll and camera.
 * Painting and scrolling each ask layoutAt for a fresh layout, so none is stored that could go
 * stale.
 */
#include "preview/ui/preview_view_controller.h"

#include <exception>

#include "preview/ui/ql_page_painter.h"

namespace palomir {

void PreviewViewController::loadView() {
    viewSize_ = QSizeF(760, 540);
    page_.reset();
    scrollOffset_ = 0;
    camera_ = QLCamera();
}

void PreviewViewController::preparePreviewOfFileAtURL(const std::string& path,
                                                      const CompletionHandler& completionHandler) {
    std::optional<QLPageView> page;
    std::optional<PreviewError> error;
    // Exceptions end here and reach the caller only through the handler; `page` then stays empty
    // and nothing is installed.
    try {
        page = makePageView(QLDocument::load(path));
    } catch (const std::exception& e) {
        error = PreviewError{e.what()};
    }
    if (page) installPage(std::move(*page));
    if (completionHandler) completionHandler(error);
}

void PreviewViewController::installPage(QLPageView page) {
    page_ = std::move(page);
    scrollOffset_ = 0;
    camera_ = QLCamera();
}

QLPageLayout PreviewViewController::layoutAt(QSizeF size) const {
    // Without a page only the inset frame is set, 724 x 508 for a 760 x 540 view; the max keeps
    // tiny sizes from going negative.
    if (!page_)
        return QLPageLayout{QRectF(18, 16, std::max(0.0, size.width() - 36), std::max(0.0, size.height() - 32)),
                            {},
                            {},
                            {},
                            {},
                            {},
                            {}};
    return layoutPage(*page_, size, scrollOffset_);
}

void PreviewViewController::paint(QPainter& painter, QSizeF size, const QLPaintOptions& options) const {
    paintPage(painter, size, layoutAt(size), camera_, options);
}

void PreviewViewController::scrollBy(double dy) {
    const QLPageLayout current = layout();
    if (!current.scrollList) return;
    scrollOffset_ = std::clamp(current.scrollList->offset + dy, 0.0, current.scrollList->maximumOffset);
}

}  // namespace palomir
