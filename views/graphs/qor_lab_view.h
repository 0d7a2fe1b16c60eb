#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/colour/cielab.h"

class QPainter;

namespace palomir {

// What the linearization window implements to follow edits in the Lab graph.
class QorLabViewDelegate {
public:
    virtual ~QorLabViewDelegate() = default;
    // The whole edited list, and whether the first or last point changed.
    virtual void didEditMeasurements(const std::vector<CIELab>& measurements, bool endPointChanged) = 0;
    virtual void didSelectMeasurement(int index) = 0;
};

// The i-th value at x = 100·i/(n − 1): a single value sits at 0.
std::vector<CIELabXvaluePair> labXvaluePairs(const std::vector<CIELab>& values);

// A measured step wedge in Lab: L* against the step position (0...100), a* and b* on a
// second scale, with the smoothed, linear-target and target curves. Points of labArray
// are picked by click or Tab and moved by drag or arrows, or averaged with their
// neighbours by Delete. Geometry is y-up: the plot is (20, 20, W − 40, H − 40).
class QorLabView : public QWidget {
    Q_OBJECT
public:
    explicit QorLabView(QWidget* parent = nullptr);

    QorLabViewDelegate* delegate = nullptr;  // not owned; the window outlives the view
    std::vector<CIELabXvaluePair> ogLabArray;
    std::vector<CIELabXvaluePair> labArray;
    std::vector<CIELabXvaluePair> smoothedLab;
    std::vector<CIELabXvaluePair> linearLab;
    std::vector<CIELabXvaluePair> targetLab;
    QColor gridColor;
    std::optional<QColor> componentLineColor;
    int editingCurrentPoint = 0;
    QPointF activePoint{0, 0};
    QPointF highlightedPoint{0, 0};
    std::optional<QSizeF> graphSize;  // set by every paint; edits wait for the first
    double inset = 20;
    const std::vector<CIELabXvaluePair> moclLab;

    // Fills smoothedLab only while it is empty, and leaves the repaint to the caller.
    virtual void setMeasurements(const std::vector<CIELab>& values);
    virtual void replaceMeasurements(const std::vector<CIELab>& values);
    // The painter carries the y-up transform.
    virtual void drawGrid(QPainter& painter);
    virtual void drawOriginalMeasurements(const std::vector<CIELabXvaluePair>& series, QPainter& painter);
    virtual void drawLinearTarget(const std::vector<CIELabXvaluePair>& series, QPainter& painter);
    virtual void drawTarget(const std::vector<CIELabXvaluePair>& series, QPainter& painter);
    virtual void drawMeasurements(const std::vector<CIELabXvaluePair>& series, QPainter& painter);
    virtual void drawSmoothed(const std::vector<CIELabXvaluePair>& series, QPainter& painter);
    virtual void movePoint(int index, double y);
    // Selects the point whose step lies nearest to x between its neighbours; 0 when x
    // lies outside the points.
    virtual int nearestPointIndex(double x);
    virtual void drawHighlight(QPointF point, QPainter& painter);

    // The labels' font, the one every graph's axis numbers share (graphLabelFont()).
    QFont labelFont() const;

    // Where a point's L* is drawn, and its a* or b* on the right-hand scale.
    QPointF lightnessPosition(const CIELabXvaluePair& point) const;
    double opponentY(double value) const;

    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp(QPointF location);
    void keyDown(int qtKey, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    // Fills the view white and sets up the y-up painter.
    void beginPaint(QPainter& painter);
    // Text with its lower-left corner at a y-up point, in the painter's font.
    void drawLabel(QPainter& painter, QPointF origin, const QString& text);

private:
    double plotWidth() const;
    double plotHeight() const;
    // Edits need a first paint and a plot of some size: a view under 40 points would
    // otherwise divide by zero or a negative height.
    bool canEdit() const;
    void averageEditingPoint();
    void pickPoint(QPointF location);
    void reportEdit(int index);
};

}  // namespace palomir
