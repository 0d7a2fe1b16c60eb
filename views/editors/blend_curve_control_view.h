#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace palomir {

class BlendCurveControlView;

// What the owning window implements to receive the blend after every change.
class BlendCurveControlDelegate {
public:
    virtual ~BlendCurveControlDelegate() = default;
    virtual void blendCurveControl(BlendCurveControlView& view, const std::vector<std::vector<double>>& outputs) = 0;
};

// Shares a tone scale between two to four components: one blend curve per component
// (input 0...100 % left to right, share 0...100 % bottom to top), edited one at a time.
// With balancing on, the other components are rescaled so the shares sum to 100 at
// every one of the 256 steps. Coordinates are y-up view points.
class BlendCurveControlView : public QWidget {
    Q_OBJECT
public:
    explicit BlendCurveControlView(QWidget* parent = nullptr);

    // The axis numbers' font, the one every graph's axis numbers share (graphLabelFont()).
    QFont labelFont() const;

    BlendCurveControlDelegate* delegate = nullptr;  // not owned
    bool balanced = true;
    std::vector<std::string> componentNames;
    std::vector<QColor> componentColors;
    std::vector<std::vector<QPointF>> curves;  // control points in percent
    std::vector<std::vector<double>> storedOutputs;
    std::vector<bool> needsResample;
    std::optional<std::vector<std::vector<double>>> dragBaseOutputs;
    int activePointIndex = 0;
    static constexpr double inset = 22;
    static constexpr double selectedKnotRadius = 4.5;
    // Where the left-hand axis number n (0…100) is drawn: the y-up origin of its lower-left
    // corner, given the text's width and its font's height.
    QPointF leftAxisNumberOrigin(int n, double textWidth, double textHeight) const;

    int activeCurveIndex() const { return activeCurveIndex_; }
    // A change rebuilds that component's points when balancing changed its outputs.
    void setActiveCurveIndex(int index);

    virtual void configure(const std::vector<std::string>& names, std::optional<std::vector<QColor>> colors);
    // Ignored unless there is one list per component; calls the delegate.
    virtual void setCurves(const std::vector<std::vector<QPointF>>& newCurves);
    virtual void recomputeOutputs();
    virtual void resampleControlPoints(int curveIndex);
    virtual QPointF percentPoint(QPointF location) const;
    // The point drawn nearest to the location, strictly within the radius; the earlier
    // point wins a tie.
    virtual std::optional<int> nearestPointIndex(const std::vector<QPointF>& points, QPointF location,
                                                 double radius) const;

    static std::vector<double> sampledOutputs(std::vector<QPointF> points);
    static std::vector<QColor> defaultComponentColors(int count);
    QRectF plotRect() const;

    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp(QPointF location);
    void rightMouseDown(QPointF location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hasActiveCurve() const { return activeCurveIndex_ >= 0 && activeCurveIndex_ < int(curves.size()); }
    QPointF drawnPosition(QPointF percent) const;
    void addPointToActiveCurve(QPointF percent, double xTolerance, double yTolerance);
    void reportOutputs();

    int activeCurveIndex_ = 0;
    // One press removes at most one point; the rest of that press is ignored.
    bool removedThisPress_ = false;
};

}  // namespace palomir
