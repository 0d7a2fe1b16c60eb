#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace palomir {

// The aspect-fit rectangle of an image of `imageSize` pixels in `bounds`, centred; the
// null rectangle when either side of the image is not positive. Centred, it reads the
// same with y up or y down.
QRectF aspectFitFrame(QSizeF bounds, QSizeF imageSize);

// Shows the scan's 8-bit display copy aspect-fit, or a line of text while there is none
// (a scan still decoding). The copy is scaled once per size, never per paint. Its child
// widgets (the sample area) are kept covering it, and `resized` tells whoever maps points
// onto the image when the layout or the window gave the view another size.
class ScanImageView : public QWidget {
    Q_OBJECT
public:
    explicit ScanImageView(QWidget* parent = nullptr);

    void setImage(QImage image);
    void setPlaceholderText(QString text);
    const QImage& image() const { return image_; }
    const QString& placeholderText() const { return placeholder_; }
    bool hasImage() const { return !image_.isNull(); }
    // Where the image is drawn, in this view's points.
    QRectF imageFrameInView() const { return aspectFitFrame(QSizeF(size()), QSizeF(image_.size())); }

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescale();
    QImage image_;
    QPixmap scaled_;
    QString placeholder_;
};

}  // namespace palomir
