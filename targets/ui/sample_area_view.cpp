/*
 * Turns mouse, wheel and key input over a displayed scan into sample rectangles, colour readings,
 * corner clicks, zoom and pan, and draws the selection, grid markers and corner outline. A drag is
 * kept in view coordinates; on release it is converted to image pixels and read through the
 * sampler, either as one patch or as a grid. The conversion depends on the scale and the image's
 * position, so updateScalar comes before updateDisplayGeometry, and both before points are
 * converted. Results leave as signals. Geometry runs y up and is flipped to Qt's y-down only for
 * drawing and widget placement.
 */
#include "targets/ui/sample_area_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/foundation/alert_service.h"
#include "platform/ui/y_up_geometry.h"
#include "targets/ui/sampled_view.h"

namespace palomir {
namespace {

// With no alert service installed (a headless tool), the default button answers.
int runAlert(const Alert& alert) {
    AlertService* alerts = AlertService::current();
    return alerts ? alerts->runModal(alert) : 0;
}

QPointF minCorner(QPointF a, QPointF b) { return {std::min(a.x(), b.x()), std::min(a.y(), b.y())}; }

double clampZoom(double zoom) {
    return std::max(std::min(zoom, SampleAreaView::maximumZoom), SampleAreaView::minimumZoom);
}

}  // namespace

SampleAreaView::SampleAreaView(QWidget* parent) : QWidget(parent) {
    // Registering the type lets readings travel through queued signal connections.
    qRegisterMetaType<ColorSample>();
    // Space, Escape and the zoom keys arrive only while the view has keyboard focus; this lets a
    // click or Tab give it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Inverse of viewPoint: with the image starting at (20, 10) and a scalar of 0.5, the view point
// (120, 60) is the image point (200, 100). Zoom and pan don't enter here.
QPointF SampleAreaView::imagePoint(QPointF p) const {
    return (p - QPointF(displayHorizontalStart, displayVericalStart)) / scalar;
}

QPointF SampleAreaView::viewPoint(QPointF pixel) const {
    return pixel * scalar + QPointF(displayHorizontalStart, displayVericalStart);
}

// The scalar is view units per image pixel. Without a frame the smaller ratio wins so that the
// whole image fits: 1600 × 1000 in an area of 800 × 600 gives min(0.5, 0.6) = 0.5. The image size
// must not be zero, since it is the divisor.
void SampleAreaView::updateScalar() {
    if (actualImageFrame.isNull()) {
        scalar = std::min(displayAreaSize.width() / sampleImageSize.width(),
                          displayAreaSize.height() / sampleImageSize.height());
    } else {
        scalar = actualImageFrame.width() / sampleImageSize.width();
    }
}

// Uses the scalar, so that has to be current. Without a frame the image is centred: 1000 rows at
// 0.5 are 500 high, which leaves 50 above and below in an area 600 high.
void SampleAreaView::updateDisplayGeometry() {
    if (actualImageFrame.isNull()) {
        scaledDisplayImageWidth = sampleImageSize.width() * scalar;
        scaledDisplayImageHeight = sampleImageSize.height() * scalar;
        displayHorizontalStart = (displayAreaSize.width() - scaledDisplayImageWidth) * 0.5;
        displayVericalStart = (displayAreaSize.height() - scaledDisplayImageHeight) * 0.5;
    } else {
        displayHorizontalStart = actualImageFrame.x();
        displayVericalStart = actualImageFrame.y();
        scaledDisplayImageWidth = actualImageFrame.width();
        scaledDisplayImageHeight = actualImageFrame.height();
    }
}

void SampleAreaView::updateSampleSize() {
    sampleSize = displaySampleSize / scalar;
    sampler.sampleSize = SizeD{sampleSize.width(), sampleSize.height()};
}

// The origin comes from the click pair and the size from the start and end pair, so code that
// moves one pair has to move the other too. A drag in any direction works: from (50, 80) to (20,
// 30) gives origin (20, 30) and size 30 × 50.
void SampleAreaView::recomputeDisplayRect() {
    displaySampleOrigin = minCorner(firstClick, secondClick);
    displaySampleSize = QSizeF(std::abs(displaySampleEnd.x() - displaySampleStart.x()),
                               std::abs(displaySampleEnd.y() - displaySampleStart.y()));
}

// Divides the selection evenly, with the step equal to the cell size so that cells touch: 900
// pixels over 18 columns give cells 50 wide. Counts of zero or less leave the former values.
void SampleAreaView::computeAutoSampleSize() {
    if (nHSamples <= 0 || nVSamples <= 0) return;
    autoSampleSize = QSizeF(sampleSize.width() / static_cast<double>(nHSamples),
                            sampleSize.height() / static_cast<double>(nVSamples));
    hOffset = autoSampleSize.width();
    vOffset = autoSampleSize.height();
}

// The markers are child widgets, so deleting them leaves the pointers in markers_ dangling until
// it is cleared. That is in time, because update() only schedules the paint.
void SampleAreaView::removeMarkers() {
    for (SampledView* marker : findChildren<SampledView*>(Qt::FindDirectChildrenOnly)) delete marker;
    if (!markers_.empty()) update();
    markers_.clear();
}

void SampleAreaView::sampleAllPatches() {
    removeMarkers();
    autoSelectedAreaSize = sampleSize;
    // Without a scan there is nothing to read: no markers, and no stale reading sent as a patch.
    if (!sampler.ciSampleImage || nVSamples <= 0 || nHSamples <= 0) return;
    // Only the middle half of a cell is read, clear of its borders: in a cell 40 wide the read
    // area starts 10 in and is 20 wide, leaving 10 on the far side.
    const QSizeF readSize = autoSampleSize * 0.5;
    sampler.sampleSize = SizeD{readSize.width(), readSize.height()};
    const double startX = sampleOrigin.x() + 0.25 * autoSampleSize.width();
    // With y up, the top row has the largest y, so reading starts there and steps down. Signals
    // therefore go out row by row from the top, left to right.
    double y = sampleOrigin.y() + 0.25 * autoSampleSize.height() + static_cast<double>(nVSamples - 1) * vOffset;

    for (long long row = 0; row < nVSamples; ++row, y -= vOffset) {
        double x = startX;
        for (long long column = 0; column < nHSamples; ++column, x += hOffset) {
            sampler.sampleOrigin = PointD{x, y};
            sampler.sampleRect = RectD{x, y, readSize.width(), readSize.height()};
            // A cell that can't be read gets neither marker nor signal, so fewer readings than
            // cells may arrive.
            if (!sampler.averageColor(sampler.sampleRect)) continue;
            auto* marker = new SampledView(this);
            marker->origin = viewPoint(QPointF(x, y));
            marker->size = readSize * scalar;
            marker->setGeometry(toQtRect(QRectF(marker->origin, marker->size)).toRect());
            markers_.push_back(marker);
            emit patchSampleUpdated(sampler.colorSample);
        }
    }
    update();
}

void SampleAreaView::clearSampleRectangle() {
    // A size of zero is what keeps drawSampleRect from drawing.
    displaySampleSize = QSizeF(0, 0);
    displaySampleStart = QPointF();
    sampleSize = QSizeF(0, 0);
    sampleOrigin = QPointF();
    autoSelectedAreaSize = QSizeF(0, 0);
    update();
}

void SampleAreaView::requestMeasurements() {
    // The old markers go first, so they are gone even if the user then cancels.
    removeMarkers();
    if (totalSamples < 1) {
        runAlert({AlertStyle::warning,
                  "Can not get color values",
                  "Please set the number of rows and columns in the scanned target before continueing",
                  {}});
        clearSampleRectangle();
        return;
    }
    const int answer = runAlert({AlertStyle::informational,
                                 "",
                                 "Getting measurements for " + std::to_string(totalSamples) + " steps",
                                 {"OK", "Cancel"}});
    // 0 stands for the first button, OK, and is also the answer when no alert service is
    // installed.
    if (answer != 0) return;
    // The cell size and steps must be set before sampleAllPatches, which lays out the grid from
    // them.
    computeAutoSampleSize();
    sampleAllPatches();
}

void SampleAreaView::setZoomLevel(double zoom) {
    zoomLevel = clampZoom(zoom);
    update();
}

void SampleAreaView::zoomToActualSize() {
    if (sampleImageSize.width() > 0 && displayAreaSize.width() > 0) {
        setZoomLevel(displayAreaSize.width() / (sampleImageSize.width() * scalar));
    }
    panOffset = QPointF();
    update();
}

void SampleAreaView::readEyedropper(QPointF p, bool commit) {
    // Moves from the cursor to the corner of a 3 × 3 square centred on it.
    const QPointF q = imagePoint(p) - QPointF(1.5, 1.5);
    // The whole square has to lie inside the image. Written as a negated condition, it also turns
    // away coordinates that are not a number, since every comparison with those is false.
    if (!(q.x() >= 0 && q.y() >= 0 && q.x() + 3 <= sampleImageSize.width() && q.y() + 3 <= sampleImageSize.height())) {
        return;
    }
    sampler.sampleOrigin = PointD{q.x(), q.y()};
    sampler.sampleSize = SizeD{3, 3};
    if (!sampler.sampleCurrentArea()) return;
    if (commit) {
        emit eyedropperSampleTaken(sampler.colorSample);
    } else {
        emit eyedropperLiveReadout(sampler.colorSample);
    }
}

void SampleAreaView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = toViewPoint(event->position());
    if (event->button() == Qt::MiddleButton) {
        isPanning = true;
        lastPanLocation = p;
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Corner picking and the eyedropper come before the Alt check, so Alt doesn't pan there. Both
    // return without setting isDragging, which makes the later release a no-op.
    if (isInDeSkewMode) {
        emit perspectiveCornerClicked(imagePoint(p));
        return;
    }
    if (sampleMode == SampleMode::eyedropper) {
        readEyedropper(p, true);
        return;
    }
    if (event->modifiers() & Qt::AltModifier) {
        isPanning = true;
        lastPanLocation = p;
        return;
    }
    isDragging = true;
    isRepositioning = false;
    dragCancelled_ = false;
    if (sampleMode == SampleMode::deSkew) return;
    firstClick = displaySampleStart = originalStartPoint = p;
}

void SampleAreaView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = toViewPoint(event->position());
    if (event->buttons() == Qt::NoButton) {
        // Only arrives while the window keeps mouse tracking on, which it does for the eyedropper.
        if (sampleMode == SampleMode::eyedropper && window()->isActiveWindow()) readEyedropper(p, false);
        return;
    }
    if (isPanning) {
        panOffset += p - lastPanLocation;
        lastPanLocation = p;
        update();
        return;
    }
    if (!isDragging) return;  // an eyedropper click, a corner click or a cancelled gesture
    if (isSpacebarPressed) {
        // The first move with Space held only records where the mouse is, so the rectangle doesn't
        // jump. Later moves shift both point pairs by the same distance, which keeps its size.
        if (!isRepositioning) {
            isRepositioning = true;
            lastPanLocation = p;
        }
        const QPointF d = p - lastPanLocation;
        displaySampleStart += d;
        displaySampleEnd += d;
        firstClick += d;
        secondClick += d;
        lastPanLocation = p;
        recomputeDisplayRect();
        update();
        return;
    }
    isRepositioning = false;
    if (sampleMode == SampleMode::eyedropper || sampleMode == SampleMode::deSkew) return;
    displaySampleEnd = secondClick = p;
    recomputeDisplayRect();
    update();
}

void SampleAreaView::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = toViewPoint(event->position());
    if (isPanning) {
        isPanning = false;
        return;
    }
    // The drag is remembered before the flags are cleared, and they are cleared before
    // requestMeasurements can open a modal alert, so no gesture is still active while it is up.
    const bool wasDragging = isDragging && !dragCancelled_;
    isDragging = false;
    isRepositioning = false;
    dragCancelled_ = false;
    if (!wasDragging) return;
    if (sampleMode != SampleMode::manual && sampleMode != SampleMode::calibration &&
        sampleMode != SampleMode::automatic) {
        return;
    }
    displaySampleEnd = secondClick = p;
    // The order matters: the image position is needed by imagePoint, and the rectangle gives both
    // the origin converted next and the size that updateSampleSize divides by the scalar.
    updateDisplayGeometry();
    recomputeDisplayRect();
    sampleOrigin = imagePoint(displaySampleOrigin);
    sampler.sampleOrigin = PointD{sampleOrigin.x(), sampleOrigin.y()};
    updateSampleSize();
    update();
    if (sampleMode == SampleMode::automatic) {
        requestMeasurements();
    } else if (sampler.sampleCurrentArea()) {
        emit patchSampleUpdated(sampler.colorSample);
    }
}

void SampleAreaView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space) {
        if (!event->isAutoRepeat()) isSpacebarPressed = true;
        return;
    }
    if (key == Qt::Key_Escape) {
        // Escape first cancels a running drag and only otherwise leaves the mode. The mouse button
        // may still be down; with isDragging off, further moves and the release are ignored.
        if (isDragging) {
            isDragging = false;
            isRepositioning = false;
            dragCancelled_ = true;
            displaySampleStart = displaySampleEnd = displaySampleOrigin = QPointF();
            displaySampleSize = QSizeF(0, 0);
            update();
            return;
        }
        if (sampleMode == SampleMode::deSkew) {
            emit deSkewEscapePressed();
            return;
        }
        if (sampleMode == SampleMode::calibration) {
            emit calibrationEscapePressed();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Equal:
        // Both keys are accepted so that zooming in works with or without Shift where plus and
        // equals share a key. The steps 1.2 and 1 / 1.2 cancel out unless a limit cuts one short.
        case Qt::Key_Plus: setZoomLevel(zoomLevel * 1.2); return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: setZoomLevel(zoomLevel / 1.2); return;
        case Qt::Key_0:
        case Qt::Key_9:
            zoomLevel = 1;
            panOffset = QPointF();
            update();
            return;
        case Qt::Key_1: zoomToActualSize(); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void SampleAreaView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // A held key can send repeated release events; ignoring them keeps the rectangle moving
        // until Space is really let go.
        if (!event->isAutoRepeat()) isSpacebarPressed = false;
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void SampleAreaView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 angle units and becomes 10 here, so with Ctrl one notch zooms by
    // 1 + 0.01 × 10 = 1.1. Devices that report pixels are used as they are.
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * 10.0 : QPointF(event->pixelDelta());
    if (!(event->modifiers() & Qt::ControlModifier)) {
        panOffset += delta;
        update();
        return;
    }
    const double oldZoom = zoomLevel;
    const double newZoom = clampZoom(zoomLevel * (1 + 0.01 * delta.y()));
    const QPointF p = toViewPoint(event->position());
    const double r = newZoom / oldZoom;
    // Keeps the point under the cursor in place: with p = 100, pan 20 and zoom going from 1 to 2,
    // the new pan is 100 - 2 × 80 = -60, and the content at 80 lands on -60 + 160 = 100 again. The
    // ratio uses the clamped zoom, so at a limit it is 1 and nothing shifts.
    panOffset = p - r * (p - panOffset);
    zoomLevel = newZoom;
    update();
}

void SampleAreaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The grid's markers, all in one pass: as widgets painting themselves, a chart's
    // hundreds would each cost a paint of their own.
    QPen markerPen(Qt::green);
    markerPen.setWidthF(1);
    painter.setPen(markerPen);
    for (const SampledView* marker : markers_) {
        const QRect r = marker->geometry();
        // The half-pixel inset centres the one-wide pen on the marker's edge pixels. Marker
        // geometry is already in Qt's coordinates and needs no flip.
        painter.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    drawSampleRect(painter);
    if (perspectiveOverlayPoints && !perspectiveOverlayPoints->empty()) {
        drawPerspectiveOverlay(painter, *perspectiveOverlayPoints);
    }
}

void SampleAreaView::drawSampleRect(QPainter& painter) const {
    if (!(displaySampleSize.width() > 0 && displaySampleSize.height() > 0)) return;
    QPen pen(sampleMode == SampleMode::calibration ? QColor(Qt::cyan) : QColor(Qt::red));
    pen.setWidthF(0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toQtRect(QRectF(displaySampleOrigin, displaySampleSize)));
}

void SampleAreaView::drawPerspectiveOverlay(QPainter& painter, const std::vector<QPointF>& points) const {
    static const char* const labels[] = {"TL", "TR", "BR", "BL"};
    painter.save();
    QPen pen(Qt::green);
    // Dividing by the zoom thins the line as the zoom grows: 2 wide at zoom 1, 0.5 at zoom 4.
    pen.setWidthF(2.0 / zoomLevel);
    painter.setPen(pen);
    painter.setBrush(QColor(0, 255, 0, 128));
    painter.setFont(fontOfPointSize(font(), 14));
    std::vector<QPointF> mapped;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF v = viewPoint(points[i]);
        mapped.push_back(flipY(v, height()));
        painter.drawEllipse(toQtRect(QRectF(v.x() - 8, v.y() - 8, 16, 16)));
        // There are four labels, so further points get a circle but no text.
        if (i < 4) {
            painter.drawText(toQtRect(QRectF(v.x() + 12, v.y() - 8, 30, 20)), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromLatin1(labels[i]));
        }
    }
    if (mapped.size() >= 2) {
        QPainterPath path(mapped.front());
        for (std::size_t i = 1; i < mapped.size(); ++i) path.lineTo(mapped[i]);
        // The outline stays open while corners are being picked and closes with the fourth.
        if (mapped.size() == 4) path.closeSubpath();
        // The translucent brush was for the circles; left on, it would fill the outline and cover
        // the chart.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

}  // namespace palomir
