#pragma once

#include <optional>
#include <string>

#include <QtCore/QPointF>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>

#include "preview/ui/preview_view_controller.h"

namespace palomir {

// Why a file cannot be shown: its text centred on the page background, wrapped within the
// page margins, in 13 px secondary colour.
void paintPreviewError(QPainter& painter, QSizeF view, const QString& text);

// A window showing one file's preview page, or why it cannot be shown.
class PreviewWindow : public QRasterWindow {
    Q_OBJECT
public:
    explicit PreviewWindow(const std::string& path);

    bool failed() const { return errorText_.has_value(); }
    QString errorText() const { return errorText_ ? QString::fromStdString(*errorText_) : QString(); }
    PreviewViewController& controller() { return controller_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PreviewViewController controller_;
    std::optional<std::string> errorText_;
    std::optional<QPointF> dragFrom_;
};

}  // namespace palomir
