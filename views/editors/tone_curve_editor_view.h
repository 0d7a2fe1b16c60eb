#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "views/controls/control_change_cause.h"

namespace palomir {

// A tone curve of exactly five points in the unit square, edited by dragging: the first
// and last points move only up and down, the inner ones keep 0.02 from their neighbours.
// The curve is drawn through the image edits' own interpolation, so what the user sees is
// what the image gets. Coordinates are y-up view points.
class ToneCurveEditorView : public QWidget {
    Q_OBJECT
public:
    explicit ToneCurveEditorView(QWidget* parent = nullptr);

    std::function<void(const std::vector<QPointF>&)> onChange;
    std::function<void(std::optional<int>)> onSelectionChange;
    std::vector<double> xs{0, 0.25, 0.5, 0.75, 1};
    std::vector<double> ys{0, 0.25, 0.5, 0.75, 1};
    std::optional<int> dragIndex;
    static constexpr double pad = 12;
    static constexpr double pointRadius = 5;
    static constexpr double minXGap = 0.02;

    std::optional<int> selectedIndex() const { return selectedIndex_; }
    // Tells onSelectionChange only when the selection changes; repaints always.
    void setSelectedIndex(std::optional<int> index);

    // Five points, sorted stably by x and clamped, the ends at x = 0 and 1; anything else
    // gives the identity. Calls neither callback.
    void setPoints(const std::optional<std::vector<QPointF>>& points);
    std::vector<QPointF> curve() const;
    std::optional<QPointF> selectedPoint() const;
    // Moves the selected point as typed values do; calls onChange even with neither value.
    void moveSelectedPoint(std::optional<double> x, std::optional<double> y);
    QPointF normalizedPoint(QPointF location) const;
    QRectF plotRect() const;
    QPointF viewPosition(double x, double y) const;

    // What the current onChange call arises from; programmatic outside the mouse events.
    ControlChangeCause changeCause() const { return cause_; }

    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp(QPointF location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragPoint(QPointF location);
    double interiorX(int index, double x) const;
    void reportChange();

    std::optional<int> selectedIndex_;
    ControlChangeCause cause_ = ControlChangeCause::programmatic;
};

}  // namespace palomir
