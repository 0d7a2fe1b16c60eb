/*
 * Draws three curves over one tone axis and lets the user edit the selected one with mouse and
 * keys. An edit changes a list of control points, rebuilds the three 256-value curves and then
 * tells the delegate; the readout and the painting take their values from those curves. An
 * override hides its channel's points until a press or key turns it into points. Setting points,
 * overrides or the L* range rebuilds without telling the delegate, while a reset does tell it.
 * Positions are y-up, so mouse input is flipped on entry and the curves are painted under a
 * flipping transform.
 */
#include "predictor/ui/hybrid_lab_curves_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "platform/ui/line_chart_view.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"

namespace palomir {

namespace {

constexpr double hitRadius = 10;
// Measured outwards from the plot. It is wider than the 22 inset, so a drag stays alive up to 11
// beyond the widget's edge.
constexpr double dragMargin = 33;
constexpr int readoutHideMilliseconds = 1200;

const std::vector<point>& defaultColourPoints() {
    static const std::vector<point> points{{0, 0}, {100, 0}};
    return points;
}

QColor grey(double white, double alpha = 1) { return QColor::fromRgbF(white, white, white, alpha); }

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Halves away from zero, as the readout and the override adoption index their curves.
int roundedIndex(double x) { return static_cast<int>(std::lround(x / 100 * 255)); }

void sortByX(std::vector<point>& points) {
    std::stable_sort(points.begin(), points.end(), [](const point& p, const point& q) { return p.x < q.x; });
}

// One decimal, with a sign when asked, whatever the locale.
std::string decimal(double value, bool sign) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Zero counts as positive and becomes "+0.0", while -0.04 keeps its minus as "-0.0".
    if (sign && !text.empty() && text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

}  // namespace

// Checks the range before the cast, so a number such as 3 gives nullopt rather than a Channel with
// no curve.
std::optional<HybridLabCurvesView::Channel> HybridLabCurvesView::channel(int rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<Channel>(rawValue);
}

QFont HybridLabCurvesView::labelFont() const { return graphLabelFont(); }

HybridLabCurvesView::HybridLabCurvesView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 100);
}

HybridLabCurvesView::~HybridLabCurvesView() = default;

std::vector<point>& HybridLabCurvesView::points(Channel c) {
    return c == Channel::L ? lPoints : c == Channel::a ? aPoints : bPoints;
}

const std::vector<point>& HybridLabCurvesView::points(Channel c) const {
    return c == Channel::L ? lPoints : c == Channel::a ? aPoints : bPoints;
}

const std::optional<std::vector<double>>& HybridLabCurvesView::curveOverride(Channel c) const {
    return c == Channel::L ? lCurveOverride : c == Channel::a ? aCurveOverride : bCurveOverride;
}

// Limits the sampled values, not the points. L* narrows to the printable range once one is set.
// For a* and b* a negative colorRange counts as 0, which keeps lower from passing upper, as
// std::clamp requires.
std::pair<double, double> HybridLabCurvesView::valueRange(Channel c) const {
    if (c == Channel::L) return printableLRange_.value_or(std::pair{0.0, 100.0});
    const double range = std::max(colorRange, 0.0);
    return {-range, range};
}

// ---- Curves ------------------------------------------------------------------------------

std::vector<double> HybridLabCurvesView::sampledCurve(std::vector<point> points, double lower, double upper) {
    sortByX(points);
    // The smooth curve sets negative values to 0: a* and b* are lifted above it first.
    const double shift = lower <= 0 ? -lower : 0;
    if (points.size() >= 3) {
        std::vector<double> xs, ys;
        for (const point& p : points) {
            xs.push_back(p.x);
            // With lower at -50 the shift is 50: a point at -20 enters the curve as 30 and comes
            // back as -20 after the subtraction below.
            ys.push_back(p.y + shift);
        }
        const QorBezierCurveD bezier(xs, ys);
        if (!bezier.outputXArray().empty() && !bezier.outputYArray().empty()) {
            QorInterpolateD interpolation;
            interpolation.interpolationStepValue = 1.0 / sampleCount;
            interpolation.interpolate(normalizedToUnitRange(bezier.outputXArray()), bezier.outputYArray(), "Linear");
            std::vector<double> values = interpolation.outputArray;
            for (double& v : values) v = std::clamp(v - shift, lower, upper);
            if (!values.empty()) return values;
        }
    } else if (points.size() == 2) {
        // Two points make a straight line spread over the samples by index; their x values play no
        // part. Dividing by 256 stops one step short of the second point: from 100 to 0, sample
        // 128 is 50 and sample 255 is about 0.39.
        std::vector<double> values(sampleCount);
        for (int i = 0; i < sampleCount; ++i)
            values[static_cast<std::size_t>(i)] =
                std::clamp(points[0].y + (points[1].y - points[0].y) * i / sampleCount, lower, upper);
        return values;
    }
    // Reached with fewer than two points, or when the smooth curve gave no output: a flat line at
    // the mean y. One point at 40 gives 256 values of 40, an empty list 256 zeros.
    double mean = 0;
    for (const point& p : points) mean += p.y;
    if (!points.empty()) mean /= static_cast<double>(points.size());
    return std::vector<double>(sampleCount, mean);
}

void HybridLabCurvesView::rebuildCurves() {
    auto curve = [this](Channel c) {
        const auto [lower, upper] = valueRange(c);
        // An override wins over the points. It is clamped in a copy, so the stored values come
        // back in full if the range widens before a later rebuild.
        if (const auto& given = curveOverride(c)) {
            std::vector<double> values = *given;
            for (double& v : values) v = std::clamp(v, lower, upper);
            return values;
        }
        return sampledCurve(points(c), lower, upper);
    };
    lCurve256 = curve(Channel::L);
    aCurve256 = curve(Channel::a);
    bCurve256 = curve(Channel::b);
}

void HybridLabCurvesView::rebuildCurvesAndNotify() {
    rebuildCurves();
    if (delegate) delegate->labCurvesViewDidUpdate(*this, lCurve256, aCurve256, bCurve256);
}

void HybridLabCurvesView::setCurveOverrides(const std::optional<std::vector<double>>& l,
                                            const std::optional<std::vector<double>>& a,
                                            const std::optional<std::vector<double>>& b) {
    // A nullopt or a wrong length keeps the current override, so this call can't clear one;
    // resetToDefaults() and adoptSelectedOverride() can.
    auto take = [](std::optional<std::vector<double>>& into, const std::optional<std::vector<double>>& given) {
        if (given && given->size() == static_cast<std::size_t>(sampleCount)) into = given;
    };
    take(lCurveOverride, l);
    take(aCurveOverride, a);
    take(bCurveOverride, b);
    rebuildCurves();
    update();
}

// Runs before a press or key is handled, as points have no effect on the curve while an override
// stands. The smooth curve through five samples need not match the old one between them. Telling
// the delegate is left to the caller.
void HybridLabCurvesView::adoptSelectedOverride() {
    auto& given = selectedChannel == Channel::L   ? lCurveOverride
                  : selectedChannel == Channel::a ? aCurveOverride
                                                  : bCurveOverride;
    if (!given) return;
    std::vector<point> adopted;
    for (double x : {0.0, 25.0, 50.0, 75.0, 100.0}) {
        // Turns x into an override index: 25 is 63.75 and gives 64, 50 is 127.5 and gives 128, 75
        // is 191.25 and gives 191. The override fields are public and may hold another length, so
        // an index past the end reads as 0.
        const auto index = static_cast<std::size_t>(std::clamp(roundedIndex(x), 0, sampleCount - 1));
        adopted.push_back({x, index < given->size() ? (*given)[index] : 0.0});
    }
    points(selectedChannel) = std::move(adopted);
    // Must come before the rebuild, or the override would still decide the curve.
    given.reset();
    rebuildCurves();
}

void HybridLabCurvesView::setControlPoints(const std::vector<point>& l, const std::vector<point>& a,
                                           const std::vector<point>& b) {
    // An empty list means the default line. For L* it runs between the current default ends, which
    // setPrintableLRange() may have moved away from 100 and 0.
    lPoints = l.empty() ? std::vector<point>{{0, defaultLTop}, {100, defaultLBottom}} : l;
    aPoints = a.empty() ? defaultColourPoints() : a;
    bPoints = b.empty() ? defaultColourPoints() : b;
    activeIndex = 0;
    rebuildCurves();
    update();
}

// Clears the overrides before the rebuild, which would otherwise ignore the default points. The
// printable range and the L* default ends stay as they are.
void HybridLabCurvesView::resetToDefaults() {
    lCurveOverride.reset();
    aCurveOverride.reset();
    bCurveOverride.reset();
    lPoints = {{0, defaultLTop}, {100, defaultLBottom}};
    aPoints = defaultColourPoints();
    bPoints = defaultColourPoints();
    activeIndex = 0;
    rebuildCurvesAndNotify();
    update();
}

void HybridLabCurvesView::setPrintableLRange(std::optional<std::pair<double, double>> range) {
    printableLRange_ = range;
    if (range) {
        const auto [lower, upper] = *range;
        // Compared with the defaults still in force, so this must run before they are replaced
        // below. With a range of 16 to 96, points at 100 and 0 move to 96 and 16, and a later
        // range still finds those untouched. A point moved by more than 0.01 keeps the whole list
        // in place.
        const bool untouched = lPoints.size() == 2 && std::abs(lPoints[0].x) <= 0.01 &&
                               std::abs(lPoints[1].x - 100) <= 0.01 && std::abs(lPoints[0].y - defaultLTop) <= 0.01 &&
                               std::abs(lPoints[1].y - defaultLBottom) <= 0.01;
        if (untouched) lPoints = {{0, upper}, {100, lower}};
        defaultLTop = upper;
        defaultLBottom = lower;
        rebuildCurves();
    }
    update();
}

// ---- Geometry ----------------------------------------------------------------------------

QRectF HybridLabCurvesView::plotRect() const {
    // In y-up terms top() is the lower edge on screen and bottom() the upper one, and the drawing
    // below relies on that. The floor of 1 keeps the divisions in dataPoint() from meeting 0 in a
    // tiny widget.
    return {inset, inset, std::max(width() - 2 * inset, 1.0), std::max(height() - 2 * inset, 1.0)};
}

QPointF HybridLabCurvesView::viewPoint(double x, double y, Channel c) const {
    const QRectF plot = plotRect();
    // Share of the plot height above the lower edge. With colorRange 50, an a* of -50 gives 0, 0
    // gives 0.5 and 25 gives 0.75.
    const double f = c == Channel::L ? y / 100 : (y + colorRange) / (2 * colorRange);
    return {plot.left() + x / 100 * plot.width(), plot.top() + f * plot.height()};
}

point HybridLabCurvesView::dataPoint(QPointF p, Channel c) const {
    const QRectF plot = plotRect();
    // Reverses viewPoint(), with positions outside the plot pulled to its edge, so a drag in the
    // margin still gives values in range. L* uses the full 0 to 100 even when a printable range is
    // set.
    const double fx = std::clamp((p.x() - plot.left()) / plot.width(), 0.0, 1.0);
    const double fy = std::clamp((p.y() - plot.top()) / plot.height(), 0.0, 1.0);
    return {100 * fx, c == Channel::L ? 100 * fy : fy * 2 * colorRange - colorRange};
}

std::optional<int> HybridLabCurvesView::pointIndex(QPointF near, const std::vector<point>& list, Channel c,
                                                   double radius) const {
    std::optional<int> best;
    double bestDistance = radius;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QPointF v = viewPoint(list[i].x, list[i].y, c);
        const double distance = std::hypot(v.x() - near.x(), v.y() - near.y());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QPointF HybridLabCurvesView::yUp(QPointF p) const { return flipY(p, height()); }

// Finds a point again after sorting has moved it: the first match in list order, or -1. With xOnly
// the y values may differ freely.
int HybridLabCurvesView::firstPointNear(const std::vector<point>& list, point p, double tolerance, bool xOnly) const {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::abs(list[i].x - p.x) <= tolerance && (xOnly || std::abs(list[i].y - p.y) <= tolerance))
            return static_cast<int>(i);
    return -1;
}

// ---- Readout -----------------------------------------------------------------------------

QLabel* HybridLabCurvesView::dragReadout() {
    if (readout_) return readout_;
    readout_ = new QLabel(this);
    readout_->setTextInteractionFlags(Qt::NoTextInteraction);
    readout_->setFont(fontOfPointSize(font(), 10));
    readout_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background-color: rgba(0, 0, 0, 199); "
                       "border-radius: 3px; }"));
    readout_->hide();
    return readout_;
}

std::string HybridLabCurvesView::readoutText(double l, double a, double b) {
    return " L " + decimal(l, false) + "  a " + decimal(a, true) + "  b " + decimal(b, true) + " ";
}

void HybridLabCurvesView::showReadout(bool autoHide) {
    const auto& list = points(selectedChannel);
    if (activeIndex < 0 || activeIndex >= static_cast<int>(list.size())) return;
    const point active = list[static_cast<std::size_t>(activeIndex)];
    const auto index = static_cast<std::size_t>(std::clamp(roundedIndex(active.x), 0, sampleCount - 1));
    const auto full = static_cast<std::size_t>(sampleCount);
    // The numbers are the curves' samples at the point's x, so they include the clamping and can
    // differ from the point's own y. If a curve lacks its 256 values, the point's y stands in for
    // L* and 0 for a* and b*.
    const double l = lCurve256.size() == full ? lCurve256[index] : active.y;
    const double a = aCurve256.size() == full ? aCurve256[index] : 0;
    const double b = bCurve256.size() == full ? bCurve256[index] : 0;
    QLabel* label = dragReadout();
    label->setText(QString::fromStdString(readoutText(l, a, b)));
    label->adjustSize();
    const QPointF anchor = viewPoint(active.x, active.y, selectedChannel);
    // Prefers a place 10 right of and 10 above the point, and changes to the left or below when
    // the label would come within 2 of the edge.
    QPointF origin = anchor + QPointF(10, 10);
    if (origin.x() + label->width() > width() - 2) origin.setX(anchor.x() - label->width() - 10);
    if (origin.y() + label->height() > height() - 2) origin.setY(anchor.y() - label->height() - 10);
    // origin is the label's lower-left corner, y-up.
    label->move(static_cast<int>(std::lround(origin.x())),
                static_cast<int>(std::lround(height() - origin.y() - label->height())));
    label->show();
    label->raise();
    // Drops a timer left from an earlier key press, or it would hide this new readout too soon.
    if (hideTimer_) {
        hideTimer_->stop();
        hideTimer_->deleteLater();
        hideTimer_ = nullptr;
    }
    if (autoHide) {
        hideTimer_ = new QTimer(this);
        hideTimer_->setSingleShot(true);
        connect(hideTimer_, &QTimer::timeout, this, [this] {
            if (readout_) readout_->hide();
        });
        hideTimer_->start(readoutHideMilliseconds);
    }
}

void HybridLabCurvesView::hideReadout() {
    if (hideTimer_) {
        hideTimer_->stop();
        hideTimer_->deleteLater();
        hideTimer_ = nullptr;
    }
    if (readout_) readout_->hide();
}

// ---- Mouse and keys ------------------------------------------------------------------------

void HybridLabCurvesView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = yUp(event->position());
    // Whichever button is pressed, the override is adopted first, so the hit test and insertions
    // below work on the points that shape the curve.
    adoptSelectedOverride();
    auto& list = points(selectedChannel);
    if (event->button() == Qt::RightButton) {
        if (plotRect().contains(p)) {
            const point added = dataPoint(p, selectedChannel);
            list.push_back(added);
            sortByX(list);
            activeIndex = std::max(firstPointNear(list, added, 0.5, true), 0);
            rebuildCurvesAndNotify();
        }
        update();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (auto hit = pointIndex(p, list, selectedChannel, hitRadius)) {
        activeIndex = *hit;
        showReadout(false);
    } else if (plotRect().contains(p)) {
        const point added = dataPoint(p, selectedChannel);
        list.push_back(added);
        sortByX(list);
        activeIndex = std::max(firstPointNear(list, added, 0.1, false), 0);
        rebuildCurvesAndNotify();
        // Comes after the rebuild, as the readout takes its numbers from the sampled curves.
        showReadout(false);
    }
    update();
}

void HybridLabCurvesView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    auto& list = points(selectedChannel);
    // The three channels share activeIndex, and their lists differ in length, so after a change of
    // selectedChannel it may lie past this list's end.
    if (activeIndex < 0 || activeIndex >= static_cast<int>(list.size())) return;
    const QPointF p = yUp(event->position());
    const auto active = static_cast<std::size_t>(activeIndex);
    // The first and last points keep their x while dragged and can't be pulled off the plot, so
    // the curve keeps its two ends.
    const bool endPoint = active == 0 || active + 1 == list.size();
    if (plotRect().adjusted(-dragMargin, -dragMargin, dragMargin, dragMargin).contains(p)) {
        point moved = dataPoint(p, selectedChannel);
        if (endPoint) moved.x = list[active].x;
        list[active] = moved;
        sortByX(list);
        // A point dragged past its neighbour changes places in the list. Finding it by position
        // keeps the drag on the same point: index 1 moved beyond point 2 goes on as index 2.
        if (const int found = firstPointNear(list, moved, 0.1, false); found >= 0) activeIndex = found;
        rebuildCurvesAndNotify();
        showReadout(false);
    } else if (!endPoint) {
        // Dragged off the plot: the point goes, and the drag goes on with its neighbour.
        list.erase(list.begin() + activeIndex);
        activeIndex = std::max(activeIndex - 1, 0);
        rebuildCurvesAndNotify();
        hideReadout();
    }
    update();
}

void HybridLabCurvesView::mouseReleaseEvent(QMouseEvent*) {
    hideReadout();
    update();
}

void HybridLabCurvesView::keyPressEvent(QKeyEvent* event) {
    adoptSelectedOverride();
    auto& list = points(selectedChannel);
    // Besides having nothing to edit, an empty list would make the Tab step below take a remainder
    // by 0.
    if (list.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool valid = activeIndex >= 0 && activeIndex < static_cast<int>(list.size());
    const double step = event->modifiers() & Qt::ShiftModifier ? 5 : 1;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (valid) {
            point& p = list[static_cast<std::size_t>(activeIndex)];
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                // Unlike a drag, the arrows also move the end points sideways, within 0 to 100.
                p.x = std::clamp(p.x + (key == Qt::Key_Left ? -step : step), 0.0, 100.0);
                // A copy, because p refers to a slot that may hold a different point after the
                // sort.
                const point moved = p;
                sortByX(list);
                if (const int found = firstPointNear(list, moved, 0.1, false); found >= 0) activeIndex = found;
            } else {
                const double range = std::max(colorRange, 0.0);
                // The point may go beyond the printable L* range; the sampled curve alone is
                // clamped to that.
                const auto [lower, upper] =
                    selectedChannel == Channel::L ? std::pair{0.0, 100.0} : std::pair{-range, range};
                p.y = std::clamp(p.y + (key == Qt::Key_Down ? -step : step), lower, upper);
            }
            rebuildCurvesAndNotify();
            // No button release will end this readout, so the timer hides it after 1200 ms.
            showReadout(true);
        }
        break;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Removes inner points only: with five points, indices 1 to 3.
        if (valid && activeIndex > 0 && activeIndex + 1 < static_cast<int>(list.size())) {
            list.erase(list.begin() + activeIndex);
            activeIndex = std::max(activeIndex - 1, 0);
            rebuildCurvesAndNotify();
        }
        hideReadout();
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const int count = static_cast<int>(list.size());
        // Shift+Tab can arrive as Backtab or as Tab with Shift, so both go backwards. The steps
        // wrap: of five points, 4 goes on to 0 and 0 goes back to 4.
        const bool back = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        activeIndex = back ? (activeIndex <= 0 ? count - 1 : activeIndex - 1) : (activeIndex + 1) % count;
        break;
    }
    default: QWidget::keyPressEvent(event); return;
    }
    update();
}

// Returning false stops Qt from spending Tab on a focus change, so the key reaches keyPressEvent()
// and steps through the points. Tab therefore doesn't leave the view.
bool HybridLabCurvesView::focusNextPrevChild(bool) { return false; }

// ---- Drawing -----------------------------------------------------------------------------

namespace {

QColor channelColour(HybridLabCurvesView::Channel c) {
    switch (c) {
    case HybridLabCurvesView::Channel::L: return grey(1.0 / 3);
    case HybridLabCurvesView::Channel::a: return SystemColors::systemRed();
    case HybridLabCurvesView::Channel::b: return SystemColors::systemBlue();
    }
    return grey(1.0 / 3);
}

const char* channelTitle(HybridLabCurvesView::Channel c) {
    return c == HybridLabCurvesView::Channel::L ? "L*" : c == HybridLabCurvesView::Channel::a ? "a*" : "b*";
}

QPen pen(const QColor& colour, double width) {
    QPen p(colour, width);
    // Qt's default square cap adds half a pen width at each end, which would lengthen the dashes
    // and narrow their gaps.
    p.setCapStyle(Qt::FlatCap);
    return p;
}

}  // namespace

void HybridLabCurvesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // Layers go from back to front under one flip. The selected channel comes last, so the faded
    // others can't cover it.
    painter.setTransform(yUpTransform(height()));
    drawBackground(painter);
    drawPlotArea(painter);
    drawPrintableRange(painter);
    drawBackgroundLab(painter);
    for (Channel c : {Channel::L, Channel::a, Channel::b})
        if (c != selectedChannel) drawChannel(painter, c, false);
    drawChannel(painter, selectedChannel, true);
    painter.restore();
    // Follows the restore because text drawn under the flip would come out mirrored; each label's
    // position is converted by itself instead.
    drawAxisLabels(painter);
}

void HybridLabCurvesView::drawBackground(QPainter& painter) const {
    painter.fillRect(QRectF(0, 0, width(), height()), Qt::white);
    // Lies between y 2 and 20, in the margin below the plot's lower edge at 22, and shows the tone
    // axis: white at x 0, black at x 100.
    const QRectF bar(inset, 2, plotRect().width(), 18);
    QLinearGradient gradient(bar.left(), 0, bar.right(), 0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(bar, gradient);
}

void HybridLabCurvesView::drawPlotArea(QPainter& painter) const {
    const QRectF plot = plotRect();
    painter.fillRect(plot, grey(0.97));
    painter.setPen(pen(SystemColors::lightGray(), 0.5));
    for (double f : {0.25, 0.5, 0.75}) {
        const double x = plot.left() + f * plot.width();
        const double y = plot.top() + f * plot.height();
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(pen(SystemColors::gray(), 0.75));
    // Marks 0 for a* and b*, which is the same height as L* 50.
    const double middle = plot.top() + plot.height() / 2;
    painter.drawLine(QPointF(plot.left(), middle), QPointF(plot.right(), middle));
    painter.setPen(pen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

void HybridLabCurvesView::drawPrintableRange(QPainter& painter) const {
    if (selectedChannel != Channel::L || !printableLRange_) return;
    const QRectF plot = plotRect();
    const double yLow = plot.top() + printableLRange_->first / 100 * plot.height();
    const double yHigh = plot.top() + printableLRange_->second / 100 * plot.height();
    const QColor shade = grey(0.82, 0.5);
    // For a range of 16 to 96 this shades the lowest 16% of the plot, and the next line the
    // highest 4%.
    if (yLow > plot.top()) painter.fillRect(QRectF(plot.left(), plot.top(), plot.width(), yLow - plot.top()), shade);
    if (plot.bottom() > yHigh) painter.fillRect(QRectF(plot.left(), yHigh, plot.width(), plot.bottom() - yHigh), shade);
    QPen dashed = pen(SystemColors::gray().darker(150), 0.75);
    dashed.setDashPattern({4 / 0.75, 3 / 0.75});  // in pen widths: 4 on, 3 off
    painter.setPen(dashed);
    painter.drawLine(QPointF(plot.left(), yLow), QPointF(plot.right(), yLow));
    painter.drawLine(QPointF(plot.left(), yHigh), QPointF(plot.right(), yHigh));
}

void HybridLabCurvesView::drawBackgroundLab(QPainter& painter) const {
    const std::size_t n = backgroundLab.size();
    // A single entry has no width to span, and n - 1 below would be 0.
    if (n < 2) return;
    const QRectF plot = plotRect();
    painter.save();
    painter.setClipRect(plot);
    painter.setBrush(Qt::NoBrush);
    struct Line {
        Channel channel;
        QColor colour;
        double CIELab::*value;
    };
    for (const Line& line : {Line{Channel::L, grey(1.0 / 3, 0.35), &CIELab::L},
                             Line{Channel::a, withAlpha(SystemColors::systemRed(), 0.35), &CIELab::a},
                             Line{Channel::b, withAlpha(SystemColors::systemBlue(), 0.35), &CIELab::b}}) {
        QPolygonF polyline;
        for (std::size_t i = 0; i < n; ++i) {
            // Only y is used from viewPoint(); x comes from the place in the list, so the entries
            // are spread evenly. Of 21 entries, index 5 lands a quarter of the way across.
            const QPointF v = viewPoint(0, backgroundLab[i].*(line.value), line.channel);
            polyline << QPointF(plot.left() + static_cast<double>(i) / static_cast<double>(n - 1) * plot.width(),
                                v.y());
        }
        painter.setPen(pen(line.colour, 0.75));
        painter.drawPolyline(polyline);
    }
    painter.restore();
}

void HybridLabCurvesView::drawChannel(QPainter& painter, Channel c, bool selected) const {
    const auto& list = points(c);
    if (list.size() < 2) return;
    const QRectF plot = plotRect();
    const QColor colour = withAlpha(channelColour(c), selected ? 1 : 0.25);
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(pen(colour, selected ? 1.75 : 0.75));
    painter.setBrush(Qt::NoBrush);
    const auto& curve = c == Channel::L ? lCurve256 : c == Channel::a ? aCurve256 : bCurve256;
    // The curves are empty until the first rebuild, which the constructor doesn't do; until then
    // the line is drawn straight from the control points.
    if (curve.size() == static_cast<std::size_t>(sampleCount)) {
        QPolygonF polyline;
        for (int i = 0; i < sampleCount; ++i)
            polyline << QPointF(plot.left() + i / 255.0 * plot.width(),
                                viewPoint(0, curve[static_cast<std::size_t>(i)], c).y());
        painter.drawPolyline(polyline);
    } else {
        QPainterPath path(viewPoint(list[0].x, list[0].y, c));
        if (list.size() == 2) {
            path.lineTo(viewPoint(list[1].x, list[1].y, c));
        } else {
            // Segment i runs from point i to point i + 1, so its end is read from the list.
            const auto segments = CGCubicCurveAlgorithm().controlPoints(list);
            for (std::size_t i = 0; i < segments.size(); ++i)
                path.cubicTo(viewPoint(segments[i].controlPoint1.x, segments[i].controlPoint1.y, c),
                             viewPoint(segments[i].controlPoint2.x, segments[i].controlPoint2.y, c),
                             viewPoint(list[i + 1].x, list[i + 1].y, c));
        }
        painter.drawPath(path);
    }
    painter.restore();
    // Handles come after the restore, free of the clip, so those on the plot's edge are drawn
    // whole. Under an override there are none, as the points don't shape the curve.
    if (!selected || curveOverride(c)) return;
    painter.setPen(pen(Qt::black, 0.5));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool active = static_cast<int>(i) == activeIndex;
        painter.setBrush(active ? SystemColors::systemGreen() : channelColour(c));
        const double r = active ? 4.05 : 3;
        painter.drawEllipse(viewPoint(list[i].x, list[i].y, c), r, r);
    }
}

void HybridLabCurvesView::drawAxisLabels(QPainter& painter) const {
    const QRectF plot = plotRect();
    painter.setPen(SystemColors::gray());
    painter.setFont(labelFont());
    for (int v : {0, 25, 50, 75, 100}) {
        const QString label = QString::number(v);
        drawTextAtYUpPoint(painter, height(), QPointF(2, plot.top() + v / 100.0 * plot.height() - 4), label);
        drawTextAtYUpPoint(painter, height(), QPointF(plot.left() + v / 100.0 * plot.width() - 5, 2), label);
    }
    QFont title = fontOfPointSize(font(), 11);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(channelColour(selectedChannel));
    // Here bottom() is the plot's upper edge, so the title sits 4 above it near the right end, in
    // the selected channel's colour.
    drawTextAtYUpPoint(painter, height(), QPointF(plot.right() - 22, plot.bottom() + 4),
                       QString::fromUtf8(channelTitle(selectedChannel)));
}

}  // namespace palomir
