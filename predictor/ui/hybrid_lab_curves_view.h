#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/colour/cielab.h"
#include "core/curves/cubic_curve_algorithm.h"

class QLabel;
class QTimer;

namespace palomir {

class HybridLabCurvesView;

// Told after every edit of the curves by the user and after a reset: the three sampled
// curves of 256 values each.
class HybridLabCurvesViewDelegate {
public:
    virtual ~HybridLabCurvesViewDelegate() = default;
    virtual void labCurvesViewDidUpdate(HybridLabCurvesView& view, const std::vector<double>& l,
                                        const std::vector<double>& a, const std::vector<double>& b) = 0;
};

// The predictor's colour target as three curves over the tone axis (x 0 paper white to 100
// full ink): L*, a* and b*. Each is a 256-value override handed in by the owner or a smooth
// curve through control points the user adds, drags, nudges and deletes. The geometry is
// y-up, as the curves are drawn: the plot's origin is its bottom-left corner.
class HybridLabCurvesView : public QWidget {
    Q_OBJECT
public:
    enum class Channel { L = 0, a = 1, b = 2 };
    static std::optional<Channel> channel(int rawValue);
    static constexpr double inset = 22;
    static constexpr int sampleCount = 256;

    explicit HybridLabCurvesView(QWidget* parent = nullptr);

    // The axis numbers' font, the one every graph's axis numbers share (graphLabelFont()).
    QFont labelFont() const;
    ~HybridLabCurvesView() override;

    Channel selectedChannel = Channel::L;
    double colorRange = 50;  // a* and b* run over ±colorRange; never negative
    double defaultLTop = 100;
    double defaultLBottom = 0;
    std::optional<std::vector<double>> lCurveOverride;
    std::optional<std::vector<double>> aCurveOverride;
    std::optional<std::vector<double>> bCurveOverride;
    HybridLabCurvesViewDelegate* delegate = nullptr;  // not owned; its owner clears it
    std::vector<CIELab> backgroundLab;
    std::vector<point> lPoints{{0, 100}, {100, 0}};
    std::vector<point> aPoints{{0, 0}, {100, 0}};
    std::vector<point> bPoints{{0, 0}, {100, 0}};
    int activeIndex = 0;
    std::vector<double> lCurve256;
    std::vector<double> aCurve256;
    std::vector<double> bCurve256;

    // The L* values the printer reaches (lower: deepest black, upper: paper). Setting a range
    // moves untouched default L* points to it and makes it the default's ends.
    const std::optional<std::pair<double, double>>& printableLRange() const { return printableLRange_; }
    void setPrintableLRange(std::optional<std::pair<double, double>> range);

    // Lists of exactly 256 values replace that channel's override; others leave it.
    void setCurveOverrides(const std::optional<std::vector<double>>& l, const std::optional<std::vector<double>>& a,
                           const std::optional<std::vector<double>>& b);
    // The selected channel's override becomes five control points (x 0, 25, 50, 75, 100).
    void adoptSelectedOverride();
    void setControlPoints(const std::vector<point>& l, const std::vector<point>& a, const std::vector<point>& b);
    void resetToDefaults();
    void rebuildCurves();
    void rebuildCurvesAndNotify();

    // Geometry, y-up in the view's points.
    QRectF plotRect() const;
    QPointF viewPoint(double x, double y, Channel channel) const;
    point dataPoint(QPointF viewPosition, Channel channel) const;
    // The nearest control point strictly closer than radius; the lower index on a tie.
    std::optional<int> pointIndex(QPointF near, const std::vector<point>& points, Channel channel, double radius) const;

    // 256 samples of the smooth curve through points, clamped to lower...upper.
    static std::vector<double> sampledCurve(std::vector<point> points, double lower, double upper);

    std::vector<point>& points(Channel channel);
    const std::vector<point>& points(Channel channel) const;
    const std::optional<std::vector<double>>& curveOverride(Channel channel) const;

    // The readout beside the active point, made on first use.
    QLabel* dragReadout();
    QLabel* existingReadout() const { return readout_; }
    QTimer* readoutHideTimer() const { return hideTimer_; }
    static std::string readoutText(double l, double a, double b);
    void showReadout(bool autoHide);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void drawBackground(QPainter& painter) const;
    void drawPlotArea(QPainter& painter) const;
    void drawPrintableRange(QPainter& painter) const;
    void drawBackgroundLab(QPainter& painter) const;
    void drawChannel(QPainter& painter, Channel channel, bool selected) const;
    void drawAxisLabels(QPainter& painter) const;
    std::pair<double, double> valueRange(Channel channel) const;
    QPointF yUp(QPointF widgetPosition) const;
    void hideReadout();
    int firstPointNear(const std::vector<point>& points, point p, double tolerance, bool xOnly) const;

    std::optional<std::pair<double, double>> printableLRange_;
    QLabel* readout_ = nullptr;
    QTimer* hideTimer_ = nullptr;
};

}  // namespace palomir
