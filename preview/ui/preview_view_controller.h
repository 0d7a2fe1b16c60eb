#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QtCore/QSizeF>

#include "preview/ql_lab_scatter.h"
#include "preview/ql_page.h"
#include "preview/ui/ql_page_layout.h"
#include "preview/ui/ql_view_painters.h"

class QPainter;

namespace palomir {

struct PreviewError {
    std::string localizedDescription;
};

// Reads a file, builds its page and keeps it with the view state (size, scroll offset and
// camera) that the hosts, the window and the thumbnailer, draw from.
class PreviewViewController {
public:
    using CompletionHandler = std::function<void(std::optional<PreviewError>)>;

    // A 760 x 540 view with no page.
    void loadView();

    // Loads synchronously and calls `completionHandler` once, before returning. A failure
    // keeps the page shown before.
    void preparePreviewOfFileAtURL(const std::string& path, const CompletionHandler& completionHandler);
    void installPage(QLPageView page);

    const std::optional<QLPageView>& page() const { return page_; }
    QSizeF viewSize() const { return viewSize_; }
    void setViewSize(QSizeF size) { viewSize_ = size; }

    QLPageLayout layout() const { return layoutAt(viewSize_); }
    QLPageLayout layoutAt(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size, const QLPaintOptions& options = {}) const;

    double scrollOffset() const { return scrollOffset_; }
    // Scrolls the list by `dy` pixels (positive moves the content up), clamped to the content.
    void scrollBy(double dy);
    QLCamera& camera() { return camera_; }
    const QLCamera& camera() const { return camera_; }

private:
    std::optional<QLPageView> page_;
    QSizeF viewSize_{760, 540};
    double scrollOffset_ = 0;
    QLCamera camera_;
};

}  // namespace palomir
