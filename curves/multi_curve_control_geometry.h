#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/curves/cubic_curve_algorithm.h"

namespace palomir {

// The three blend percentage curves of the quad curve blending window.
enum class CurveSet { c1, c2, c3 };

// Everything the multi-curve control knows and decides, without a widget: three curves of
// two to nine control points in the control's own y-up coordinates (0...width, 0...height),
// which one is edited, the selected point, and the rules for hitting, moving, adding and
// removing points. Every edit reports whether it changed anything; the widget repaints and,
// after an edit, calls updateActiveOutput() and hands curvesToSend() to its delegate.
// Nothing here blends or notifies by itself, so painting can never trigger a blend.
class MultiCurveControlGeometry {
public:
    static constexpr int minControlPoints = 2;
    static constexpr int maxControlPoints = 9;
    static constexpr int defaultControlPoints = 5;
    static constexpr double hitTestRadius = 10;
    static constexpr int outputSteps = 256;

    enum class Key { Tab, Backtab, Delete, Left, Right, Down, Up };

    MultiCurveControlGeometry(double width, double height);

    double width() const { return width_; }
    double height() const { return height_; }

    CurveSet activeCurveSet = CurveSet::c1;
    bool additiveMode = false;
    bool scaleAll = false;
    int currentIndex = 0;
    point activePoint;

    std::vector<point>& points(CurveSet set) { return controlPoints_[index(set)]; }
    const std::vector<point>& points(CurveSet set) const { return controlPoints_[index(set)]; }
    std::vector<point>& activePoints() { return points(activeCurveSet); }
    const std::vector<point>& activePoints() const { return points(activeCurveSet); }
    const std::vector<double>& output(CurveSet set) const { return outputs_[index(set)]; }

    // count points spread evenly over 0...width at level percent of height; [] below 2.
    static std::vector<point> defaultPoints(int count, double level, double width, double height);
    static double defaultLevel(CurveSet set) { return set == CurveSet::c1 ? 100 : 0; }

    // The first point of the active curve within hitTestRadius of p.
    std::optional<int> hitTest(point p) const;
    bool movePoint(int k, point target);
    // p is clamped into the bounds first: a point added by a release outside the control
    // would otherwise become an end point off the plot and shift the whole output curve.
    bool addPoint(point p);
    bool removePoint(int k);

    bool selectCurveSet(CurveSet set);
    bool setActivePointInput(double fraction);
    bool setActivePointOutput(double fraction);
    // (x / width, y / height) of the selected point; none when the selection is past the end.
    std::optional<point> activePointFraction() const;
    // (input %, output %) the window's two value fields show for the selected point.
    std::optional<std::pair<double, double>> valueFieldPercentages() const;
    bool flattenActiveCurve();
    bool resetCurve(CurveSet set);

    // Mouse, in the control's coordinates. A release outside the bounds removes the
    // selected point (end points stay).
    bool mouseDown(point p);
    bool mouseDragged(point p);
    bool mouseUp(point p);
    bool secondaryMouseUp(point p);
    bool keyPressed(Key key, bool shift);

    // 256 levels of a curve through (xs, ys), both fractions: a straight line for two
    // points, a smooth Bezier chain resampled linearly for more.
    static std::vector<double> outputCurve(const std::vector<double>& xs, const std::vector<double>& ys);
    // Recomputes the active curve's output from its points.
    void updateActiveOutput();
    // Each step's three levels divided by their sum; (1, 0, 0) where the sum is not positive.
    std::array<std::vector<double>, 3> balancedCurves() const;
    // What the delegate receives: the outputs as stored in additive mode, balanced otherwise.
    std::array<std::vector<double>, 3> curvesToSend() const;

private:
    static std::size_t index(CurveSet set) { return std::size_t(set); }
    bool inBounds(point p) const;
    bool hasCurrentPoint() const;
    void followCurrentPoint();

    double width_;
    double height_;
    std::array<std::vector<point>, 3> controlPoints_;
    std::array<std::vector<double>, 3> outputs_;
};

}  // namespace palomir
