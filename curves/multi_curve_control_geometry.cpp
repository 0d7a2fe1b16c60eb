/*
 * Keeps three editable curves of control points and turns them into sampled output curves. Mouse,
 * key and value-field input acts on the active curve set; currentIndex names the selected point,
 * and activePoint is a copy of it that has to be refreshed after a change. Edits touch only the
 * points: updateActiveOutput must run afterwards, while the edited set is active, before
 * balancedCurves or curvesToSend reflect them. Positions are in the units of width_ and height_
 * and become fractions on the way out.
 */
#include "curves/multi_curve_control_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"

namespace palomir {

namespace {

// Points closer than this in x count as one; the smaller x is kept.
constexpr double duplicateXDistance = 0.5;
// An inner point keeps this distance from its neighbours.
constexpr double neighbourMargin = 5;

std::vector<point> withoutCloseXPoints(const std::vector<point>& sorted) {
    std::vector<point> kept;
    // Far enough left of the drawing area that the first point is kept.
    double lastX = -1000;
    for (const point& p : sorted) {
        // Measured from the last kept point, not the last seen: of 10, 10.4 and 10.8 the first and
        // third stay.
        if (std::abs(p.x - lastX) > duplicateXDistance) {
            kept.push_back(p);
            lastX = p.x;
        }
    }
    return kept;
}

std::vector<double> linearSamples(const std::vector<double>& xs, const std::vector<double>& ys) {
    QorInterpolateD interpolator;
    interpolator.interpolationStepValue = 1.0 / MultiCurveControlGeometry::outputSteps;
    interpolator.interpolate(xs, ys, "Linear");
    std::vector<double> out = std::move(interpolator.outputArray);
    // Forces exactly outputSteps values, repeating the last one if the interpolator gave fewer.
    // balancedCurves indexes the three outputs on that assumption.
    out.resize(MultiCurveControlGeometry::outputSteps, out.empty() ? 0.0 : out.back());
    return out;
}

}  // namespace

MultiCurveControlGeometry::MultiCurveControlGeometry(double width, double height) : width_(width), height_(height) {
    for (CurveSet set : {CurveSet::c1, CurveSet::c2, CurveSet::c3}) {
        points(set) = defaultPoints(defaultControlPoints, defaultLevel(set), width_, height_);
        // Levels are percentages, outputs are fractions. Default points are level, so the flat
        // output can be filled in without sampling.
        outputs_[index(set)] = std::vector<double>(outputSteps, defaultLevel(set) / 100);
    }
    activePoint = activePoints().front();
}

std::vector<point> MultiCurveControlGeometry::defaultPoints(int count, double level, double width, double height) {
    if (count < minControlPoints) return {};
    std::vector<point> result;
    result.reserve(std::size_t(count));
    // With count 5, width 200, level 50 and height 100 the points lie at x = 0, 50, 100, 150 and
    // 200, with y = 50.
    for (int i = 0; i < count; ++i) result.push_back({double(i) / double(count - 1) * width, level / 100 * height});
    return result;
}

bool MultiCurveControlGeometry::inBounds(point p) const {
    return p.x >= 0 && p.x <= width_ && p.y >= 0 && p.y <= height_;
}

bool MultiCurveControlGeometry::hasCurrentPoint() const {
    return currentIndex >= 0 && std::size_t(currentIndex) < activePoints().size();
}

void MultiCurveControlGeometry::followCurrentPoint() {
    if (hasCurrentPoint()) activePoint = activePoints()[std::size_t(currentIndex)];
}

std::optional<int> MultiCurveControlGeometry::hitTest(point p) const {
    const auto& pts = activePoints();
    // Where hit circles overlap, the point with the lower index wins, not the nearest one.
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (std::hypot(pts[i].x - p.x, pts[i].y - p.y) <= hitTestRadius) return int(i);
    return std::nullopt;
}

bool MultiCurveControlGeometry::movePoint(int k, point target) {
    auto& pts = activePoints();
    if (k < 0 || std::size_t(k) >= pts.size()) return false;
    const std::vector<point> before = pts;
    const double y = std::max(std::min(target.y, height_), 0.0);
    const std::size_t i = std::size_t(k);
    if (scaleAll) {
        // In this mode the whole curve moves up or down together and the target's x is ignored.
        for (point& p : pts) p.y = y;
    } else {
        double x = 0;
        // The end points keep to the two edges, so the curve spans the full width; only their y
        // can change.
        if (i == 0) {
            x = 0;
        } else if (i + 1 == pts.size()) {
            x = width_;
        } else {
            x = std::max(std::min(target.x, width_), 0.0);
            // With neighbours at 50 and 100, a target of 98 stops at 95 and one of 20 at 55.
            x = std::min(x, pts[i + 1].x - neighbourMargin);
            x = std::max(x, pts[i - 1].x + neighbourMargin);
        }
        pts[i] = {x, y};
    }
    activePoint = pts[i];
    // Compares the result, so a move that the clamps cancel reports no change.
    return pts != before;
}

bool MultiCurveControlGeometry::addPoint(point p) {
    p = {std::clamp(p.x, 0.0, width_), std::clamp(p.y, 0.0, height_)};
    auto& pts = activePoints();
    // A click on an existing point adds nothing, and neither does one on a full curve.
    if (int(pts.size()) >= maxControlPoints || hitTest(p)) return false;
    std::vector<point> grown = pts;
    grown.push_back(p);
    // The new point was appended last, so at an equal x the stable sort puts it behind the
    // existing one, and the next step drops the new one.
    std::stable_sort(grown.begin(), grown.end(), [](const point& a, const point& b) { return a.x < b.x; });
    grown = withoutCloseXPoints(grown);
    const bool changed = grown != pts;
    pts = std::move(grown);
    // The index of the new point is known only after sorting and thinning, so it is looked up by
    // position with a tolerance of 1.
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (std::abs(pts[i].x - p.x) <= 1 && std::abs(pts[i].y - p.y) <= 1) {
            currentIndex = int(i);
            activePoint = pts[i];
            return true;
        }
    }
    return changed;
}

bool MultiCurveControlGeometry::removePoint(int k) {
    auto& pts = activePoints();
    // The first and last points can't be removed, nor any point once the curve is down to
    // minControlPoints.
    if (pts.size() <= std::size_t(minControlPoints) || k <= 0 || std::size_t(k) + 1 >= pts.size()) return false;
    pts.erase(pts.begin() + k);
    // Matters when k is not the selected point. If it is, the index stays valid and now names the
    // point that followed the removed one.
    if (std::size_t(currentIndex) >= pts.size()) currentIndex = int(pts.size()) - 1;
    followCurrentPoint();
    return true;
}

bool MultiCurveControlGeometry::selectCurveSet(CurveSet set) {
    // Selecting the set that is already active still counts as a change if it moves the selection
    // back to the first point.
    const bool changed = set != activeCurveSet || currentIndex != 0;
    activeCurveSet = set;
    currentIndex = 0;
    followCurrentPoint();
    return changed;
}

bool MultiCurveControlGeometry::setActivePointInput(double fraction) {
    auto& pts = activePoints();
    // The ends have a fixed x. Refusing them also guarantees that the neighbours read below exist.
    if (!hasCurrentPoint() || currentIndex == 0 || std::size_t(currentIndex) + 1 == pts.size()) return false;
    const std::size_t i = std::size_t(currentIndex);
    double x = std::clamp(fraction, 0.0, 1.0) * width_;
    x = std::min(x, pts[i + 1].x - neighbourMargin);
    x = std::max(x, pts[i - 1].x + neighbourMargin);
    const bool changed = x != pts[i].x;
    pts[i].x = x;
    activePoint = pts[i];
    return changed;
}

bool MultiCurveControlGeometry::setActivePointOutput(double fraction) {
    // End points are accepted here, unlike in setActivePointInput, since their y is free.
    if (!hasCurrentPoint()) return false;
    auto& pts = activePoints();
    const std::vector<point> before = pts;
    const double y = std::clamp(fraction, 0.0, 1.0) * height_;
    if (scaleAll) {
        for (point& p : pts) p.y = y;
    } else {
        pts[std::size_t(currentIndex)].y = y;
    }
    followCurrentPoint();
    return pts != before;
}

std::optional<point> MultiCurveControlGeometry::activePointFraction() const {
    if (!hasCurrentPoint()) return std::nullopt;
    const point& p = activePoints()[std::size_t(currentIndex)];
    return point{p.x / width_, p.y / height_};
}

std::optional<std::pair<double, double>> MultiCurveControlGeometry::valueFieldPercentages() const {
    const auto fraction = activePointFraction();
    if (!fraction) return std::nullopt;
    return std::pair{fraction->x * 100, fraction->y * 100};
}

bool MultiCurveControlGeometry::flattenActiveCurve() {
    if (!hasCurrentPoint()) return false;
    auto& pts = activePoints();
    const std::vector<point> before = pts;
    // The selected point gives the level, so its own position, and with it activePoint, stays as
    // it was.
    const double y = pts[std::size_t(currentIndex)].y;
    for (point& p : pts) p.y = y;
    return pts != before;
}

bool MultiCurveControlGeometry::resetCurve(CurveSet set) {
    auto& pts = points(set);
    const std::vector<point> before = pts;
    pts = defaultPoints(defaultControlPoints, defaultLevel(set), width_, height_);
    // Resetting another set must leave the selection in the active one alone.
    if (set == activeCurveSet) {
        currentIndex = 0;
        followCurrentPoint();
    }
    return pts != before;
}

bool MultiCurveControlGeometry::mouseDown(point p) {
    const auto hit = hitTest(p);
    // A click on empty space keeps the current selection.
    if (!hit) return false;
    currentIndex = *hit;
    followCurrentPoint();
    return true;
}

bool MultiCurveControlGeometry::mouseDragged(point p) {
    if (!hasCurrentPoint()) return false;
    // Clamped to the area, so dragging outside pins the point to the border; removal waits for the
    // release in mouseUp.
    return movePoint(currentIndex, {std::clamp(p.x, 0.0, width_), std::clamp(p.y, 0.0, height_)});
}

bool MultiCurveControlGeometry::mouseUp(point p) {
    if (inBounds(p)) return movePoint(currentIndex, p);
    // Releasing outside the area deletes the point, within the limits that removePoint sets.
    return removePoint(currentIndex);
}

bool MultiCurveControlGeometry::secondaryMouseUp(point p) { return addPoint(p); }

bool MultiCurveControlGeometry::keyPressed(Key key, bool shift) {
    const int count = int(activePoints().size());
    const double step = shift ? 10 : 1;
    switch (key) {
    case Key::Tab:
    case Key::Backtab: {
        if (count == 0) return false;
        const bool back = key == Key::Backtab || shift;
        // Both directions wrap: with 5 points Tab goes from 4 to 0 and Backtab from 0 to 4. An
        // index out of range also lands on a valid point.
        currentIndex = back ? (currentIndex <= 0 || currentIndex >= count ? count - 1 : currentIndex - 1)
                            : (currentIndex + 1 >= count ? 0 : currentIndex + 1);
        followCurrentPoint();
        return true;
    }
    case Key::Delete: return removePoint(currentIndex);
    // Arrow keys start from activePoint, so a stale copy would make the point jump. Up adds to y,
    // so y grows upwards.
    case Key::Left: return movePoint(currentIndex, {activePoint.x - step, activePoint.y});
    case Key::Right: return movePoint(currentIndex, {activePoint.x + step, activePoint.y});
    case Key::Down: return movePoint(currentIndex, {activePoint.x, activePoint.y - step});
    case Key::Up: return movePoint(currentIndex, {activePoint.x, activePoint.y + step});
    }
    return false;
}

std::vector<double> MultiCurveControlGeometry::outputCurve(const std::vector<double>& xs,
                                                           const std::vector<double>& ys) {
    if (xs.empty() || ys.size() != xs.size()) return std::vector<double>(outputSteps, 0.0);
    std::vector<double> sampledX = xs;
    std::vector<double> sampledY = ys;
    // One or two points skip the Bezier step and are interpolated directly.
    if (xs.size() >= 3) {
        const QorBezierCurveD bezier(xs, ys);
        sampledX = bezier.outputXArray();
        sampledY = bezier.outputYArray();
    }
    const auto [lowest, highest] = std::minmax_element(sampledX.begin(), sampledX.end());
    // All samples at one x cannot be spread over the input range: the curve is flat.
    if (sampledX.empty() || *lowest == *highest) return std::vector<double>(outputSteps, ys.front());
    const double low = *lowest;
    const double span = *highest - low;
    // Stretches the samples over 0...1: for a range of 0.1 to 0.9, x = 0.3 becomes 0.25.
    for (double& x : sampledX) x = (x - low) / span;
    return linearSamples(sampledX, sampledY);
}

void MultiCurveControlGeometry::updateActiveOutput() {
    const auto& pts = activePoints();
    auto& out = outputs_[index(activeCurveSet)];
    if (pts.empty()) return;
    if (scaleAll) {
        // Takes the level from the first point: y = 30 at height 120 gives 0.25 throughout.
        out.assign(outputSteps, pts.front().y / height_);
        return;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    for (const point& p : pts) {
        xs.push_back(p.x / width_);
        ys.push_back(p.y / height_);
    }
    out = outputCurve(xs, ys);
}

std::array<std::vector<double>, 3> MultiCurveControlGeometry::balancedCurves() const {
    std::array<std::vector<double>, 3> result;
    for (auto& curve : result) curve.assign(outputSteps, 0.0);
    for (std::size_t i = 0; i < std::size_t(outputSteps); ++i) {
        const double a = outputs_[0][i];
        const double b = outputs_[1][i];
        const double c = outputs_[2][i];
        const double sum = a + b + c;
        // Each output becomes its share of the sum: 0.6, 0.3 and 0.3 give 0.5, 0.25 and 0.25.
        // Where the sum is 0 the first curve takes the whole share, so the three still add up to
        // 1.
        if (sum > 0) {
            result[0][i] = a / sum;
            result[1][i] = b / sum;
            result[2][i] = c / sum;
        } else {
            result[0][i] = 1;
        }
    }
    return result;
}

std::array<std::vector<double>, 3> MultiCurveControlGeometry::curvesToSend() const {
    // Additive mode passes the outputs on as they are, and their sum may differ from 1.
    return additiveMode ? outputs_ : balancedCurves();
}

}  // namespace palomir
