/*
 * Lets the user divide a tone scale between components by moving control points, and keeps two
 * descriptions of each component: percent points in curves and 256 sampled shares in
 * storedOutputs. An edit changes the active curve, then recomputeOutputs() samples it, rescales
 * the other components if balancing is on and reports to the delegate. Rescaling leaves the
 * others' points out of date, so needsResample flags them until their component becomes active and
 * its points are rebuilt from the samples. configure() has to come first, because setCurves()
 * accepts only the number of curves it set up.
 */
#include "views/editors/blend_curve_control_view.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "platform/ui/line_chart_view.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"

namespace palomir {

namespace {
// Step i stands for the input i / 255 * 100 %, so step 0 is 0 % and step 255 is 100 %.
constexpr int outputSteps = 256;
// A curve of 8 points still accepts one more, so clicking can bring it to nine.
constexpr std::size_t maximumPointsBeforeAdding = 8;
// In view points beyond the plot. With an inset of 22 this reaches 11 points past the widget's own
// edge, so a point is removed only when the pointer is well outside the view.
constexpr double dragOutMargin = 33;

// The sort is stable, so a point appended with the x of an existing one ends up after it.
void sortByX(std::vector<QPointF>& points) {
    std::stable_sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

// The minimum edges belong to the rectangle, the maximum edges do not.
bool inRect(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Finds a point again after sorting has changed its index. The tolerances are in percent and
// inclusive, and the lowest matching index wins.
std::optional<int> firstPointNear(const std::vector<QPointF>& points, QPointF target, double dx, double dy) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::abs(points[i].x() - target.x()) <= dx && std::abs(points[i].y() - target.y()) <= dy) return int(i);
    return std::nullopt;
}
}  // namespace

QFont BlendCurveControlView::labelFont() const { return graphLabelFont(); }

BlendCurveControlView::BlendCurveControlView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

// In y-up coordinates top() is the lower edge of the plot and bottom() the upper one. The minimum
// size of 1 keeps percentPoint() from dividing by zero when the view is smaller than its insets.
QRectF BlendCurveControlView::plotRect() const {
    return QRectF(inset, inset, std::max(width() - 2 * inset, 1.0), std::max(height() - 2 * inset, 1.0));
}

QPointF BlendCurveControlView::leftAxisNumberOrigin(int n, double textWidth, double textHeight) const {
    const QRectF plot = plotRect();
    const double line = plot.top() + plot.height() * n / 100;
    // Beside its grid line, as long as it ends clear of a selected knot on the plot's left edge;
    // a number too wide for that room ("100" in a font of 8 points on a screen of more than
    // 72 dpi) hangs under its line instead, so a knot there never covers it.
    if (2 + textWidth <= plot.left() - selectedKnotRadius - 1) return {2, line - 4};
    // The top of the text ends 5.5 points below the line, one point clear of a selected knot of
    // radius 4.5 centred on it.
    return {2, line - selectedKnotRadius - 1 - textHeight};
}

QPointF BlendCurveControlView::drawnPosition(QPointF percent) const {
    const QRectF plot = plotRect();
    return {plot.left() + percent.x() / 100 * plot.width(), plot.top() + percent.y() / 100 * plot.height()};
}

// Clamps to the plot, so a location outside it gives the nearest point on its edge. In a view of
// 244 × 144 the plot is 200 × 100 at (22, 22), and the location (72, 92) gives (25, 70).
QPointF BlendCurveControlView::percentPoint(QPointF location) const {
    const QRectF plot = plotRect();
    return {std::clamp((location.x() - plot.left()) / plot.width(), 0.0, 1.0) * 100,
            std::clamp((location.y() - plot.top()) / plot.height(), 0.0, 1.0) * 100};
}

std::optional<int> BlendCurveControlView::nearestPointIndex(const std::vector<QPointF>& points, QPointF location,
                                                            double radius) const {
    std::optional<int> best;
    // Starting from the radius with a strict comparison rejects a point exactly that far away and
    // lets the earlier of two equally near points stand.
    double bestDistance = radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Distances are measured where the points are drawn, not in percent, so the radius covers
        // the same length in both directions whatever the plot's proportions.
        const QPointF d = drawnPosition(points[i]) - location;
        const double distance = std::hypot(d.x(), d.y());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

std::vector<QColor> BlendCurveControlView::defaultComponentColors(int count) {
    const QColor cycle[] = {SystemColors::black(),        SystemColors::systemBlue(),  SystemColors::systemPink(),
                            SystemColors::systemOrange(), SystemColors::systemGreen(), SystemColors::systemPurple(),
                            SystemColors::systemRed(),    SystemColors::systemGray()};
    std::vector<QColor> colors;
    // The ninth component starts the cycle again with black.
    for (int i = 0; i < count; ++i) colors.push_back(cycle[i % 8]);
    return colors;
}

// Turns control points into one share per step. The list is taken by value, so sorting it leaves
// the caller's order alone. None, one or two points are handled directly; three or more go through
// the smooth curve.
std::vector<double> BlendCurveControlView::sampledOutputs(std::vector<QPointF> points) {
    sortByX(points);
    if (points.empty()) return std::vector<double>(outputSteps, 0.0);
    // A single point gives its y at every step, without the clamp to 0...100 that the longer
    // curves get.
    if (points.size() == 1) return std::vector<double>(outputSteps, points[0].y());
    std::vector<double> out(outputSteps);
    if (points.size() == 2) {
        const QPointF p0 = points[0];
        const QPointF p1 = points[1];
        for (int i = 0; i < outputSteps; ++i) {
            const double t = double(i) / 255 * 100;
            // Outside the two points the nearer end's value holds, and two points at one x use the
            // first one's y. For (0, -20) and (100, 120), step 128 has t = 50.2 and f = 0.502,
            // which gives about 50.3; step 255 reaches 120 and is clamped to 100.
            const double f = p1.x() - p0.x() <= 0 ? 0 : std::clamp((t - p0.x()) / (p1.x() - p0.x()), 0.0, 1.0);
            out[i] = std::clamp(p0.y() + (p1.y() - p0.y()) * f, 0.0, 100.0);
        }
        return out;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    for (const QPointF& p : points) {
        xs.push_back(p.x());
        ys.push_back(p.y());
    }
    const QorBezierCurveD bezier(xs, ys);
    const auto& bx = bezier.outputXArray();
    const auto& by = bezier.outputYArray();
    // For an empty range both iterators are end iterators, so they may be dereferenced only after
    // the empty() tests below. Unusable samples are replaced by the mean of the points' y: 10, 20
    // and 60 give 30 at every step.
    const auto [lowest, highest] = std::minmax_element(bx.begin(), bx.end());
    // Samples that all share one x (every point at one x) cannot be normalised; they
    // count as no samples rather than a curve of NaN.
    if (bx.empty() || by.empty() || *lowest == *highest)
        return std::vector<double>(outputSteps, std::accumulate(ys.begin(), ys.end(), 0.0) / double(ys.size()));
    QorInterpolateD interpolator;
    interpolator.interpolationStepValue = 1.0 / 256;
    interpolator.interpolate(normalizedToUnitRange(bx), by, "Linear");
    out = interpolator.outputArray;
    // Callers index the result by step, so it must have exactly 256 entries: a surplus is cut off
    // and a shortfall repeats the last value, or 0 if there is none.
    out.resize(outputSteps, out.empty() ? 0.0 : out.back());
    for (double& v : out) v = std::clamp(v, 0.0, 100.0);
    return out;
}

// Starts the view afresh with the first component holding 100 % and the others 0, without calling
// the delegate. Passing no colours selects the default cycle; a list that is too short is
// accepted, and painting falls back to a system colour for the rest.
void BlendCurveControlView::configure(const std::vector<std::string>& names,
                                      std::optional<std::vector<QColor>> colors) {
    componentNames = names;
    componentColors = colors ? std::move(*colors) : defaultComponentColors(int(names.size()));
    curves.clear();
    storedOutputs.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double share = i == 0 ? 100 : 0;
        curves.push_back({QPointF(0, share), QPointF(100, share)});
        storedOutputs.push_back(std::vector<double>(outputSteps, share));
    }
    // The flags are cleared before the active index changes, so that switching cannot replace the
    // new two-point curves with resampled ones.
    needsResample.assign(names.size(), false);
    dragBaseOutputs.reset();
    setActiveCurveIndex(0);
    // Set here as well, because setActiveCurveIndex() returns early when component 0 is already
    // active.
    activePointIndex = 0;
    update();
}

// Selecting the active component again changes nothing and keeps its selected point. The index is
// stored unchecked; hasActiveCurve() and the range tests in resampleControlPoints() and
// paintEvent() deal with one that is out of range.
void BlendCurveControlView::setActiveCurveIndex(int index) {
    if (index == activeCurveIndex_) return;
    activeCurveIndex_ = index;
    resampleControlPoints(index);
    activePointIndex = 0;
    update();
}

void BlendCurveControlView::setCurves(const std::vector<std::vector<QPointF>>& newCurves) {
    if (newCurves.empty() || newCurves.size() != curves.size()) return;
    curves = newCurves;
    // A list too short to form a line is replaced by a flat curve at 0.
    for (auto& c : curves)
        if (c.size() < 2) c = {QPointF(0, 0), QPointF(100, 0)};
    std::vector<std::vector<double>> outputs;
    for (const auto& c : curves) outputs.push_back(sampledOutputs(c));
    if (balanced) {
        // Scales each step to a total of 100: shares of 50 and 10 become 83.3 and 16.7. Where the
        // shares add up to practically nothing there is no ratio to scale, so the first component
        // takes the whole step.
        for (std::size_t i = 0; i < outputs.front().size(); ++i) {
            double sum = 0;
            for (const auto& o : outputs) sum += o[i];
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                if (sum <= 0.0001)
                    outputs[k][i] = k == 0 ? 100 : 0;
                else
                    outputs[k][i] *= 100 / sum;
            }
        }
        storedOutputs = std::move(outputs);
        // After scaling, the given points no longer describe the outputs. The active curve is
        // rebuilt at once because its points are on screen; the others wait until they are
        // selected.
        needsResample.assign(curves.size(), true);
        resampleControlPoints(activeCurveIndex_);
    } else {
        storedOutputs = std::move(outputs);
        // Without balancing the outputs come straight from the points, so the points are kept
        // exactly as given.
        needsResample.assign(curves.size(), false);
    }
    dragBaseOutputs.reset();
    activePointIndex = 0;
    reportOutputs();
    update();
}

// Samples the active curve and lets the other components share what it leaves, in their existing
// proportions. With others at 20 and 80, an active share of 70 gives the factor 30 / 100, so they
// become 6 and 24.
void BlendCurveControlView::recomputeOutputs() {
    if (!hasActiveCurve() || curves.size() != storedOutputs.size()) return;
    const std::size_t active = std::size_t(activeCurveIndex_);
    const std::vector<double> fresh = sampledOutputs(curves[active]);
    if (balanced) {
        // During a left press the scaling starts from the outputs saved at the press. Starting
        // from the last result would lose the others' proportions once the active share had
        // reached 100 and pushed them to 0.
        const auto& base = dragBaseOutputs ? *dragBaseOutputs : storedOutputs;
        const auto baseCopy = base;  // storedOutputs may be the base itself
        for (int i = 0; i < outputSteps; ++i) {
            double sum = 0;
            for (std::size_t k = 0; k < baseCopy.size(); ++k)
                if (k != active && std::size_t(i) < baseCopy[k].size()) sum += baseCopy[k][i];
            // Others that are all 0 have no proportions to scale by. They stay 0, and the total at
            // this step is then just the active share.
            if (sum <= 0.0001) continue;
            // A single-point curve can sample above 100, and the lower bound keeps the others from
            // going negative.
            const double factor = std::max(100 - fresh[i], 0.0) / sum;
            for (std::size_t k = 0; k < baseCopy.size(); ++k)
                if (k != active && std::size_t(i) < baseCopy[k].size() && std::size_t(i) < storedOutputs[k].size())
                    storedOutputs[k][i] = baseCopy[k][i] * factor;
        }
        for (std::size_t k = 0; k < needsResample.size(); ++k)
            if (k != active) needsResample[k] = true;
    }
    // The active component keeps just what its points give; only the others absorb the change.
    storedOutputs[active] = fresh;
    if (active < needsResample.size()) needsResample[active] = false;
    reportOutputs();
}

// Replaces a flagged curve by six points read from its outputs at x = 0, 20, ..., 100. The outputs
// themselves are not touched, so the drawn line stays the same until the next edit samples the new
// points. An unflagged curve keeps its own points.
void BlendCurveControlView::resampleControlPoints(int curveIndex) {
    if (curveIndex < 0 || curveIndex >= int(needsResample.size()) || !needsResample[curveIndex] ||
        curveIndex >= int(storedOutputs.size()) || curveIndex >= int(curves.size()))
        return;
    const auto& outputs = storedOutputs[curveIndex];
    std::vector<QPointF> points;
    for (int x = 0; x <= 100; x += 20) {
        // x = 20 reads step 51 and x = 100 reads step 255. Rounding matters because a product just
        // under a whole number would otherwise be cut to the step before.
        const auto step = std::size_t(std::round(x / 100.0 * 255));
        const double y = step < outputs.size() ? std::clamp(outputs[step], 0.0, 100.0) : 0.0;
        points.emplace_back(x, y);
    }
    curves[curveIndex] = std::move(points);
    needsResample[curveIndex] = false;
}

void BlendCurveControlView::reportOutputs() {
    if (delegate) delegate->blendCurveControl(*this, storedOutputs);
}

// Selects the point under the pointer, or adds one if there is none and the curve has room. Only
// adding reports outputs. A press that does neither leaves the selected point as it was.
void BlendCurveControlView::mouseDown(QPointF location) {
    removedThisPress_ = false;
    if (!hasActiveCurve()) return;
    // Saved before a point can be added, so the addition and the drags that follow are scaled from
    // the same starting outputs.
    dragBaseOutputs = storedOutputs;
    auto& curve = curves[activeCurveIndex_];
    if (auto hit = nearestPointIndex(curve, location, 10)) {
        activePointIndex = *hit;
    } else if (inRect(plotRect(), location) && curve.size() <= maximumPointsBeforeAdding) {
        const QPointF added = percentPoint(location);
        curve.push_back(added);
        sortByX(curve);
        // Sorting may have moved the new point away from the end, so its index is looked up by
        // position.
        activePointIndex = firstPointNear(curve, added, 0.1, 0.1).value_or(0);
        recomputeOutputs();
    }
    update();
}

void BlendCurveControlView::mouseDragged(QPointF location) {
    if (!hasActiveCurve() || removedThisPress_) return;
    auto& curve = curves[activeCurveIndex_];
    if (activePointIndex < 0 || activePointIndex >= int(curve.size())) return;
    const QRectF reach = plotRect().adjusted(-dragOutMargin, -dragOutMargin, dragOutMargin, dragOutMargin);
    // The first and last points keep their x and cannot be dragged out of the curve.
    const bool isEnd = activePointIndex == 0 || activePointIndex == int(curve.size()) - 1;
    if (inRect(reach, location)) {
        // Between the plot's edge and the end of the margin the clamped position makes the point
        // slide along the edge.
        QPointF moved = percentPoint(location);
        if (isEnd) moved.setX(curve[activePointIndex].x());
        curve[activePointIndex] = moved;
        sortByX(curve);
        // A point dragged past a neighbour changes places with it in the sorted list, and the
        // selection has to follow.
        if (auto index = firstPointNear(curve, moved, 0.1, 0.1)) activePointIndex = *index;
    } else {
        if (isEnd) {
            update();
            return;
        }
        // Dragging a point out of the plot removes that one point; the rest of the
        // press is ignored, so a long drag does not strip the curve point by point.
        curve.erase(curve.begin() + activePointIndex);
        // Selects the point to the left. Only inner points get here, so the index was at least 1
        // and cannot become negative.
        activePointIndex -= 1;
        removedThisPress_ = true;
    }
    recomputeOutputs();
    update();
}

void BlendCurveControlView::mouseUp(QPointF) {
    // Without the saved outputs, a later change is scaled from the current ones.
    dragBaseOutputs.reset();
    removedThisPress_ = false;
}

// Adds a point without starting a drag. The saved press outputs are dropped first so that the
// others are scaled from what is stored now.
void BlendCurveControlView::rightMouseDown(QPointF location) {
    if (!hasActiveCurve()) return;
    auto& curve = curves[activeCurveIndex_];
    if (!inRect(plotRect(), location) || curve.size() > maximumPointsBeforeAdding) return;
    dragBaseOutputs.reset();
    const QPointF added = percentPoint(location);
    curve.push_back(added);
    sortByX(curve);
    // The infinite y tolerance makes x alone decide: the first point within 0.5 % of the new x is
    // selected.
    activePointIndex = firstPointNear(curve, added, 0.5, std::numeric_limits<double>::infinity()).value_or(0);
    recomputeOutputs();
    update();
}

void BlendCurveControlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double h = height();
    painter.setTransform(yUpTransform(h));
    const QRectF plot = plotRect();
    painter.fillRect(plot, QColor::fromRgbF(0.97f, 0.97f, 0.97f));

    QPainterPath grid;
    for (double f : {0.25, 0.5, 0.75}) {
        grid.moveTo(plot.left() + plot.width() * f, plot.top());
        grid.lineTo(plot.left() + plot.width() * f, plot.bottom());
        grid.moveTo(plot.left(), plot.top() + plot.height() * f);
        grid.lineTo(plot.right(), plot.top() + plot.height() * f);
    }
    painter.strokePath(grid, QPen(SystemColors::lightGray(), 0.5));
    painter.setPen(QPen(SystemColors::black(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    auto colorOf = [&](std::size_t k, const QColor& missing) {
        return k < componentColors.size() ? componentColors[k] : missing;
    };
    // The colour is a copy, so setting its alpha leaves componentColors unchanged.
    auto outputLine = [&](std::size_t k, QColor color, double alpha, double width) {
        QPainterPath path;
        const auto& values = storedOutputs[k];
        for (std::size_t j = 0; j < values.size(); ++j) {
            const QPointF p(plot.left() + double(j) / 255 * plot.width(), plot.top() + values[j] / 100 * plot.height());
            if (j == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        color.setAlphaF(float(alpha));
        painter.save();
        // Clipping keeps the line inside the plot. It is undone afterwards so that knots on the
        // plot's edge are drawn whole.
        painter.setClipRect(plot);
        painter.strokePath(path, QPen(color, width));
        painter.restore();
    };
    // A negative index becomes a huge unsigned value and so fails the size tests below.
    const auto active = std::size_t(activeCurveIndex_);
    for (std::size_t k = 0; k < storedOutputs.size(); ++k)
        if (k != active) outputLine(k, colorOf(k, SystemColors::systemGray()), 0.35, 0.9);
    // Drawn after the fainter lines, so the active one lies on top where they cross.
    if (active < storedOutputs.size()) outputLine(active, colorOf(active, SystemColors::black()), 1, 1.75);

    if (hasActiveCurve()) {
        const auto& curve = curves[active];
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const bool selected = int(i) == activePointIndex;
            const double r = selected ? selectedKnotRadius : 3;
            painter.setBrush(selected ? SystemColors::systemGreen() : colorOf(active, SystemColors::black()));
            painter.setPen(QPen(SystemColors::black(), 0.5));
            painter.drawEllipse(drawnPosition(curve[i]), r, r);
        }
    }

    // Text drawn under the y-up transform would be mirrored, so labels use the plain one and their
    // points are converted with the view's height.
    painter.resetTransform();
    painter.setFont(labelFont());
    painter.setPen(SystemColors::systemGray());
    const QFontMetricsF metrics(painter.font());
    for (int n : {0, 25, 50, 75, 100}) {
        const QString text = QString::number(n);
        drawTextAtYUpPoint(painter, h, leftAxisNumberOrigin(n, metrics.horizontalAdvance(text), metrics.height()),
                           text);
        drawTextAtYUpPoint(painter, h, QPointF(plot.left() + plot.width() * n / 100 - 5, plot.top() - 20), text);
    }
    if (hasActiveCurve() && active < componentNames.size() && !componentNames[active].empty()) {
        QFont name = fontOfPointSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 11);
        name.setWeight(QFont::DemiBold);
        painter.setFont(name);
        painter.setPen(colorOf(active, SystemColors::black()));
        drawTextAtYUpPoint(painter, h, QPointF(plot.right() - 60, plot.bottom() + 4),
                           toQString(componentNames[active]));
    }
}

void BlendCurveControlView::mousePressEvent(QMouseEvent* event) {
    // Qt's y grows downwards, while the handlers expect it to grow upwards.
    const QPointF p = flipY(event->position(), height());
    if (event->button() == Qt::LeftButton) mouseDown(p);
    if (event->button() == Qt::RightButton) rightMouseDown(p);
    event->accept();
}

void BlendCurveControlView::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so the buttons being held are tested instead.
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()));
    event->accept();
}

void BlendCurveControlView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(flipY(event->position(), height()));
    event->accept();
}

}  // namespace palomir
