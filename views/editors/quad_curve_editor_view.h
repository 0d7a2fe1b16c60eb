#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <vector>

class QPainter;

namespace palomir {

// The editor of one ink channel curve: a short list of points in the view's own y-up
// coordinates that the mouse and keys move, add and delete. Curve units (input step
// 0...255, ink 0...65535) convert with the current size and are never rescaled when the
// view is resized. The embedding window reads the result through storeOutputCurve().
class QuadCurveEditorView : public QWidget {
    Q_OBJECT
public:
    // The axis numbers' font, the one every graph's axis numbers share (graphLabelFont()).
    QFont labelFont() const;
    explicit QuadCurveEditorView(QWidget* parent = nullptr);

    bool showOriginalCurve = false;
    std::vector<QPointF> originalCurveValues;
    std::vector<QPointF> inputCurveValues;
    std::vector<double> outputCurveXs;
    std::vector<double> outputCurveYs;
    QColor lineColor = QColor(0, 0, 0);
    int editingCurrentPoint = 0;
    QPointF activePoint{0, 0};

    // Past the end of the list the first point moves; an empty list has none to move.
    virtual void movePoint(int index, QPointF point);
    // Only strictly inside the view's height; keeps the list sorted by x, without two
    // points of one x.
    virtual void addPoint(QPointF point);
    virtual void removeDuplicatePoints();
    // Into a painter that already carries the y-up transform.
    virtual void drawCurves(QPainter& painter);
    // Steps 0, 12, 24, ... and a last point at the right edge, in view coordinates.
    virtual std::vector<QPointF> controlPoints(const std::vector<double>& curve);
    virtual void storeOutputCurve();
    // Keeps every other point; the last kept one moves to the right edge.
    virtual void smoothPoints();
    virtual void zeroCurve();

    // Events in y-up view coordinates; the Qt handlers flip and call these.
    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp(QPointF location);
    void rightMouseUp(QPointF location);
    void keyDown(int qtKey, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool hasPoint(int index) const { return index >= 0 && index < int(inputCurveValues.size()); }
};

}  // namespace palomir
