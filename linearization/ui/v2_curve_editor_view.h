#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

#include "core/curves/cubic_curve_algorithm.h"

namespace palomir {

// The dialog that shows the editor's readout.
class ManualCurveEditorDelegate {
public:
    virtual ~ManualCurveEditorDelegate() = default;
    // A position in the editor's y-up units.
    virtual void showPointValues(double x, double y) = 0;
};

// A hand-drawn correction curve through control points over a grid of quarters, in the
// view's own y-up units (origin at the lower left). The curve is sampled at 256 inputs on
// every change and posted as "com.Quillmoor.updatedV2ManualCurveControl" (percent values)
// while a delegate is set; painting computes nothing.
class v2CurveEditorView : public QWidget {
    Q_OBJECT
public:
    // The axis numbers' font, the one every graph's axis numbers share (graphLabelFont()).
    QFont labelFont() const;
    static constexpr const char* curveNotification = "com.Quillmoor.updatedV2ManualCurveControl";
    static constexpr int side = 400;

    explicit v2CurveEditorView(QWidget* parent = nullptr);

    ManualCurveEditorDelegate* delegate = nullptr;  // not owned
    std::vector<point> curveControlPoints;
    std::vector<double> outputCurveArray;
    std::vector<double> xs;
    std::vector<double> ys;
    QColor lineColor{0, 0, 0};
    QColor gridColor{170, 170, 170};
    QColor activeColor{0, 200, 0};
    int currentIndex = 0;
    point activePoint{0, 0};

    double maxX() const { return width(); }
    double maxY() const { return height(); }

    void movePoint(int index, double x, double y);
    void addPoint(double x, double y);
    void removeDuplicatePoints();
    void updatePercentPoints();
    // The default diagonal when the list is empty.
    void ensureControlPoints();
    // The curve through the control points at 256 inputs, in percent; empty with fewer
    // than 3 points.
    std::vector<double> sampleCurve() const;
    // Samples the curve, keeps it in outputCurveArray (the last one stays with fewer than
    // 3 points) and posts it when a delegate is set; then repaints.
    void curveDidChange();

    // The interactions, in y-up view units.
    void mouseDown(point p);
    void mouseDragged(point p);
    void mouseUp(point p);
    void rightMouseUp(point p);
    // True when the key was handled.
    bool keyDown(int qtKey, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    point yUp(QPointF widgetPoint) const;
    void readout(double x, double y);
    bool shownOnce_ = false;
};

}  // namespace palomir
