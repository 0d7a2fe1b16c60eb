#pragma once

#include <QWidget>
#include <vector>

#include "curves/multi_curve_control_geometry.h"

namespace palomir {

// The blending window's side of the multi-curve control: the blend curves after an edit
// and the selected point's percentages for its two value fields.
class MultiCurveControlDelegate {
public:
    virtual ~MultiCurveControlDelegate() = default;
    virtual void blendCurvesDidChange(const std::vector<double>& c1, const std::vector<double>& c2,
                                      const std::vector<double>& c3) = 0;
    virtual void setInputValueText(double percent) = 0;
    virtual void setOutputValueText(double percent) = 0;
};

// Three blend percentage curves edited with the mouse and keys. Painting only paints: the
// edited curve's output is recomputed and sent to the delegate after each edit, so a blend
// (and any alert it may raise) never runs inside a paint event.
class MultiCurveControlView : public QWidget {
    Q_OBJECT
public:
    explicit MultiCurveControlView(QSize size = QSize(400, 300), QWidget* parent = nullptr);

    MultiCurveControlDelegate* delegate = nullptr;  // not owned
    MultiCurveControlGeometry& geometry() { return geometry_; }
    const MultiCurveControlGeometry& geometry() const { return geometry_; }

    void selectCurveSet(CurveSet set);
    void setActivePointInput(double fraction);
    void setActivePointOutput(double fraction);
    void flattenActiveCurve();
    void resetCurve(CurveSet set);
    void setAdditiveMode(bool additive);
    void setScaleAll(bool on);
    // Recomputes the edited curve's output and hands all three to the delegate.
    void notifyDelegate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    point toGeometry(QPointF widgetPoint) const;
    void showValueFields();
    void editDone(bool changed);

    MultiCurveControlGeometry geometry_;
    bool shownOnce_ = false;
};

}  // namespace palomir
