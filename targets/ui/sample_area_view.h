#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <vector>

#include "targets/calibration_data.h"
#include "targets/patch_sampler.h"

class QPainter;

namespace palomir {
class SampledView;
}

namespace palomir {

// The transparent layer over the scan that turns pointer gestures into readings: one
// rectangle per patch, a grid over the whole chart, the eyedropper, and de-skew corner
// clicks. Its geometry is y-up (origin at the lower left) like the scan's pixels; Qt's
// y-down points are turned once on the way in (toViewPoint) and once when drawing.
class SampleAreaView : public QWidget {
    Q_OBJECT
public:
    explicit SampleAreaView(QWidget* parent = nullptr);

    PatchSampler sampler;
    long long nVSamples = 0;
    long long nHSamples = 0;
    long long totalSamples = 0;
    QSizeF sampleImageSize{0, 0};
    QPointF firstClick;
    QPointF secondClick;
    QPointF displaySampleOrigin;
    QPointF displaySampleStart;
    QPointF displaySampleEnd;
    QSizeF displaySampleSize{0, 0};
    QSizeF displayAreaSize{0, 0};
    double scaledDisplayImageHeight = 0;
    double scaledDisplayImageWidth = 0;
    double displayVericalStart = 0;
    double displayHorizontalStart = 0;
    double scalar = 1;
    QSizeF sampleSize{0, 0};
    QPointF sampleOrigin;
    QSizeF autoSelectedAreaSize{0, 0};
    QSizeF autoSampleSize{0, 0};
    double hOffset = 0;
    double vOffset = 0;
    SampleMode sampleMode = SampleMode::eyedropper;
    std::optional<std::vector<QPointF>> perspectiveOverlayPoints;  // image pixels, y up
    bool isInDeSkewMode = false;
    QRectF actualImageFrame;  // y-up view points; the null rectangle centres the image
    double zoomLevel = 1;
    QPointF panOffset;
    QPointF lastPanLocation;
    bool isPanning = false;
    bool isDragging = false;
    bool isRepositioning = false;
    QPointF originalStartPoint;
    bool isSpacebarPressed = false;

    static constexpr double minimumZoom = 0.1;
    static constexpr double maximumZoom = 10;

    // Qt widget point <-> y-up view point.
    QPointF toViewPoint(QPointF qtPoint) const { return {qtPoint.x(), height() - qtPoint.y()}; }
    QRectF toQtRect(const QRectF& yUp) const {
        return {yUp.x(), height() - yUp.y() - yUp.height(), yUp.width(), yUp.height()};
    }
    // A y-up view point as image pixels, and back.
    QPointF imagePoint(QPointF viewPoint) const;
    QPointF viewPoint(QPointF imagePixel) const;

    void updateScalar();
    void updateDisplayGeometry();
    void updateSampleSize();
    void computeAutoSampleSize();
    void sampleAllPatches();
    void requestMeasurements();
    void zoomToActualSize();
    void readEyedropper(QPointF viewPoint, bool commit);
    // Drops the drawn rectangle and the grid markers, as clearing readings and resizing do.
    void clearSampleRectangle();
    void removeMarkers();
    void setZoomLevel(double zoom);

signals:
    void patchSampleUpdated(palomir::ColorSample sample);
    void eyedropperLiveReadout(palomir::ColorSample sample);
    void eyedropperSampleTaken(palomir::ColorSample sample);
    void perspectiveCornerClicked(QPointF imagePixel);
    void deSkewEscapePressed();
    void calibrationEscapePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawSampleRect(QPainter& painter) const;
    void drawPerspectiveOverlay(QPainter& painter, const std::vector<QPointF>& points) const;
    void recomputeDisplayRect();
    bool dragCancelled_ = false;  // escape ended the current gesture; its release does nothing
    // The grid's markers: children kept hidden, drawn by this view (paintEvent).
    std::vector<SampledView*> markers_;
};

}  // namespace palomir

Q_DECLARE_METATYPE(palomir::ColorSample)
