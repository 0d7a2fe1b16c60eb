/*
 * Shows one file's preview in a window and turns Qt events into calls on the controller. The
 * constructor loads the file once and keeps the error text if that fails; paintEvent then draws
 * the page or the error. Mouse drags that start on the scatter orbit its camera, and the wheel
 * scrolls the list or zooms the scatter, depending on which lies under the pointer. Hit tests use
 * the controller's layout, so its view size has to follow the window's.
 */
#include "preview/ui/preview_window.h"

#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include "preview/ui/ql_style.h"

namespace palomir {

void paintPreviewError(QPainter& painter, QSizeF view, const QString& text) {
    painter.fillRect(QRectF(QPointF(0, 0), view), QLStyle::pageBackground());
    painter.setFont(QLStyle::font(13, QFont::Normal));
    painter.setPen(QLStyle::secondaryLabel());
    painter.drawText(QRectF(18, 16, std::max(0.0, view.width() - 36), std::max(0.0, view.height() - 32)),
                     Qt::AlignCenter | Qt::TextWordWrap, text);
}

PreviewWindow::PreviewWindow(const std::string& path) {
    controller_.loadView();
    controller_.preparePreviewOfFileAtURL(path, [this](std::optional<PreviewError> error) {
        if (error) errorText_ = error->localizedDescription;
    });
    setTitle(QFileInfo(QString::fromStdString(path)).fileName());
    setMinimumSize(QSize(320, 240));
    resize(760, 540);
    // Set by hand so that layout() already matches the window before a resize event arrives.
    controller_.setViewSize(QSizeF(760, 540));
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF size(width(), height());
    if (!errorText_ || controller_.page()) {
        controller_.paint(painter, size);
        if (!errorText_) return;
    }
    paintPreviewError(painter, size, errorText());
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    controller_.setViewSize(QSizeF(width(), height()));
    QRasterWindow::resizeEvent(event);
    update();
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) {
    const QLPageLayout layout = controller_.layout();
    // Only the press is tested against the scatter; a drag begun there goes on orbiting when the
    // pointer leaves it.
    if (layout.scatter && layout.scatter->rect.contains(event->position())) dragFrom_ = event->position();
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    const QPointF delta = event->position() - *dragFrom_;
    // Moving the anchor makes the next delta cover just the newest step, since orbit() adds to the
    // current angle.
    dragFrom_ = event->position();
    controller_.camera().orbit(delta.x(), delta.y());
    update();
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent*) { dragFrom_.reset(); }

void PreviewWindow::wheelEvent(QWheelEvent* event) {
    const QLPageLayout layout = controller_.layout();
    const QPointF at = event->position();
    if (layout.scrollList && layout.scrollList->viewport.contains(at)) {
        // Pixel deltas are used as they come; otherwise 120 angle units, one wheel notch, count as
        // 40 px.
        const double dy =
            !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 40;
        // Qt reports turning the wheel towards the user as negative, so one notch down gives dy =
        // -40 and scrolls 40 px further into the list.
        controller_.scrollBy(-dy);
        update();
    } else if (layout.scatter && layout.scatter->rect.contains(at)) {
        controller_.camera().zoom(event->angleDelta().y() / 120.0);
        update();
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_W && event->modifiers().testFlag(Qt::ControlModifier))) {
        close();
        return;
    }
    QRasterWindow::keyPressEvent(event);
}

}  // namespace palomir
