#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace palomir {

// Shows one image fitted into the widget, centred; tells its owner where the pointer moves.
class ImageCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ImageCanvas(QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return image_; }

    std::function<void(QPointF)> onMouseMove;
    std::function<void()> onLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage image_;
};

}  // namespace palomir
