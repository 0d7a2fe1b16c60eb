/*
 * Draws a track with two knobs and turns mouse positions into two fractions of the view width. A
 * press chooses a knob, moveDraggedKnob works out the new fraction, and setSelection stores it,
 * tells the listeners and asks for a repaint. Hit tests and painting take the knob frames from the
 * same functions, so they agree. All geometry is y-up: paintEvent flips the painter, and the Qt
 * mouse handlers flip the position before passing it on.
 */
#include "views/controls/range_slider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"
#include "views/controls/knob_shadow.h"

namespace palomir {

namespace {

QColor greyLevel(double white, double alpha) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

// NSPointInRect: the minimum edges are inside, the maximum edges are not.
bool inFrame(const QRectF& r, QPointF p) {
    // QRectF::contains would also take the far edges. For a knob frame from 0.5 to 3.5, x = 0.5
    // hits and x = 3.5 misses.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// A gradient across the path's bounds from left to right.
QBrush horizontalGradient(const QPainterPath& path, const QGradientStops& stops) {
    const QRectF bounds = path.boundingRect();
    QLinearGradient gradient(bounds.left(), 0, bounds.right(), 0);
    gradient.setStops(stops);
    return QBrush(gradient);
}

QGradientStops twoStops(const QColor& from, const QColor& to) { return {{0.0, from}, {1.0, to}}; }

}  // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) {}

void RangeSlider::setMinValue(double value) {
    minValue_ = value;
    update();
}

void RangeSlider::setMaxValue(double value) {
    maxValue_ = value;
    update();
}

void RangeSlider::setKnobStyle(RangeSliderKnobStyle style) {
    knobStyle_ = style;
    update();
}

void RangeSlider::addSelectionObserver(SelectionObserver observer) { observers_.push_back(std::move(observer)); }

// Stores the selection as given, without clamping it to 0..1 or ordering its ends; moveDraggedKnob
// does that for the mouse.
void RangeSlider::setSelection(SelectionRange selection) {
    // The comparisons are made before the store, so both phases name the same keys. Going from
    // {0.25, 0.5} to {0.5, 0.75} changes start and end but not length.
    const SelectionRange old = selection_;
    // An unordered comparison (NaN) counts as a change.
    const bool changed[] = {!(old.start == selection.start), !(old.end == selection.end),
                            !(old.end - old.start == selection.end - selection.start)};
    const SelectionKey keys[] = {SelectionKey::start, SelectionKey::end, SelectionKey::length};
    auto notify = [&](ObservationPhase phase) {
        for (int k = 0; k < 3; ++k)
            if (changed[k])
                for (const auto& observer : observers_) observer(keys[k], phase);
    };
    notify(ObservationPhase::willChange);
    selection_ = selection;
    notify(ObservationPhase::didChange);
    update();
    // Comes after the store and the didChange calls, so the callback reads the new selection.
    if ((changed[0] || changed[1]) && onControlChanged) onControlChanged(*this);
}

// A circular knob is as wide as knobFrame makes it high, which keeps it round. Centring and
// clamping use the square knob's 3.5, while its frame is floored to 3.
double RangeSlider::knobWidth() const { return knobStyle_ == RangeSliderKnobStyle::circular ? height() - 3.0 : 3.5; }

// Centres the knob on its fraction, then pushes it back inside the view. The half point puts the
// one-point outline on whole pixels at scale 1. At width 200 a square knob at 0.5 starts at 100 −
// 1.75 = 98.25, which becomes 98.5.
QRectF RangeSlider::knobFrame(double fraction, bool lowerClampFirst) const {
    const double w = width();
    const double knob = knobWidth();
    double x = fraction * w - knob / 2;
    // The two orders differ only when the view is narrower than a knob.
    if (lowerClampFirst)
        x = std::min(std::max(x, 0.0), w - knob);
    else
        x = std::max(std::min(x, w - knob), 0.0);
    return QRectF(std::floor(x) + 0.5, 1.5, std::floor(knob), std::floor(height() - 3.0));
}

QRectF RangeSlider::startKnobFrame() const { return knobFrame(selection_.start, true); }
QRectF RangeSlider::endKnobFrame() const { return knobFrame(selection_.end, false); }

// Two thirds of the knob height: a view 30 high gives 27 × 2/3 = 18, and barY then centres it at
// 6.5.
double RangeSlider::barHeight() const { return std::round((height() - 3.0) * 2.0 / 3.0); }
double RangeSlider::barY() const { return std::floor((height() - barHeight()) / 2) + 0.5; }

QPainterPath RangeSlider::trackPath() const {
    const double barH = barHeight();
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, barY(), std::floor(double(width())), barH), barH / 3, barH / 3);
    return path;
}

// The edges come from the fractions themselves, not from the clamped knob frames. A reversed
// selection gives a negative width, so paintEvent asks for this path only when the floored width
// is positive.
QPainterPath RangeSlider::selectionPath() const {
    const double barH = barHeight();
    const double w = width();
    QPainterPath path;
    path.addRoundedRect(QRectF(std::floor(selection_.start * w) + 0.5, barY(),
                               std::floor((selection_.end - selection_.start) * w), barH),
                        barH / 3, barH / 3);
    return path;
}

QPainterPath RangeSlider::knobPath(const QRectF& frame) const {
    QPainterPath path;
    if (knobStyle_ == RangeSliderKnobStyle::circular)
        path.addEllipse(frame);
    else
        path.addRoundedRect(frame, 2, 2);
    return path;
}

// While disabled, a colour keeps its hue and brightness but only 65% of its saturation. Greys have
// no saturation to lose, so for them only the alpha can show the state. The selection's stroke
// passes keepAlpha to hold on to its own 0.7.
QColor RangeSlider::shownColor(QColor color, bool keepAlpha) const {
    if (enabled) return color;
    QColor hsv = color.toHsv();
    hsv.setHsvF(hsv.hsvHueF(), hsv.hsvSaturationF() * 0.65f, hsv.valueF(), keepAlpha ? hsv.alphaF() : 0.65f);
    return hsv;
}

QGradientStops RangeSlider::makeBarFillGradient() const {
    if (colorStyle == RangeSliderColorStyle::aqua)
        return twoStops(shownColor(QColor(76, 187, 251), false), shownColor(QColor(20, 133, 243), false));
    return twoStops(shownColor(greyLevel(1, 0.95), false), shownColor(greyLevel(0, 0.95), false));
}

void RangeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(yUpTransform(height()));
    const QPainterPath track = trackPath();
    painter.fillPath(track, horizontalGradient(track, twoStops(greyLevel(1, 0.5), greyLevel(0, 0.5))));

    // An empty, reversed or very narrow selection gets neither fill nor stroke. At width 200 a
    // length of 0.004 gives 0.8, which floors to 0.
    if (std::floor((selection_.end - selection_.start) * width()) > 0) {
        // The fill keeps the stops of its first draw, while the stroke colour below is worked out
        // on each paint.
        if (!barFillGradient_) barFillGradient_ = makeBarFillGradient();
        const QPainterPath selected = selectionPath();
        painter.fillPath(selected, horizontalGradient(selected, *barFillGradient_));
        QColor stroke = colorStyle == RangeSliderColorStyle::aqua ? QColor(12, 118, 227) : greyLevel(0.8, 1);
        stroke.setAlphaF(0.7f);
        painter.strokePath(selected, QPen(shownColor(stroke, true), 1));
    }
    const QPen outline(greyLevel(0, 0.25), 1);
    // Drawn after the selection, whose fill would otherwise cover the track's outline.
    painter.strokePath(track, outline);

    const QPainterPath startKnob = knobPath(startKnobFrame());
    const QPainterPath endKnob = knobPath(endKnobFrame());
    // The white base goes under the gradients because they are slightly transparent and would let
    // the track show through.
    for (const QPainterPath* knob : {&startKnob, &endKnob}) {
        fillKnobShadow(painter, *knob, QPointF(2, -2), greyLevel(0, 0.12));
        painter.fillPath(*knob, SystemColors::white());
    }
    painter.fillPath(endKnob, horizontalGradient(endKnob, twoStops(greyLevel(0.05, 0.95), greyLevel(0, 0.95))));
    painter.strokePath(endKnob, outline);
    // The start knob is painted last, so it lies on top where the two overlap; mouseDown tests it
    // first to match.
    painter.fillPath(startKnob, horizontalGradient(startKnob, twoStops(greyLevel(1, 0.95), greyLevel(0.95, 0.95))));
    painter.strokePath(startKnob, outline);
}

void RangeSlider::mouseDown(QPointF location) {
    if (!enabled) return;
    const QRectF startFrame = startKnobFrame();
    const QRectF endFrame = endKnobFrame();
    // A press inside a knob only chooses it. The grab offset is not kept, so the first drag
    // centres the knob on the pointer, subject to snapping and the clamps.
    if (inFrame(startFrame, location)) {
        currentSliderDragging = DraggedSlider::start;
    } else if (inFrame(endFrame, location)) {
        currentSliderDragging = DraggedSlider::end;
    } else if (allowClicksOnBarToMoveSliders) {
        const double toStart = std::abs(startFrame.center().x() - location.x());
        const double toEnd = std::abs(endFrame.center().x() - location.x());
        // A tie goes to the end knob. With both knobs at 0.5 in a view 200 wide, a press at 60
        // moves end to 0.3, and start is pushed there too.
        currentSliderDragging = toStart < toEnd ? DraggedSlider::start : DraggedSlider::end;
        moveDraggedKnob(location);
    } else {
        // No release handler clears the choice, so without this a drag after a missed press would
        // move the knob chosen before.
        currentSliderDragging.reset();
    }
}

void RangeSlider::mouseDragged(QPointF location) {
    if (enabled) moveDraggedKnob(location);
}

void RangeSlider::moveDraggedKnob(QPointF location) {
    if (!currentSliderDragging) return;
    const double w = width();
    double f = w > 0 ? location.x() / w : 0.0;
    f = std::max(std::min(f, 1.0), 0.0);
    // The clamp lets NaN through, since every ordered comparison with it is false.
    if (std::isnan(f)) f = 0;
    // Steps are counted from minValue_, not from zero. With a range of 0.5 to 10.5, a fraction of
    // 0.437 becomes round(4.37) / 10 = 0.4, which stands for 4.5.
    if (snapsToIntegers) {
        // A zero or unbounded range has no steps to land on: the fraction stays as dragged.
        const double n = maxValue_ - minValue_;
        if (n != 0 && std::isfinite(n)) f = std::round(f * n) / n;
    }
    // The moving knob pushes the other one along, so a drag never leaves start above end. Dragging
    // start to 0.9 while end is 0.6 stores {0.9, 0.9}.
    if (*currentSliderDragging == DraggedSlider::end)
        setSelection({std::min(selection_.start, f), f});
    else
        setSelection({f, std::max(selection_.end, f)});
    update();
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(flipY(event->position(), height()));
    // Other buttons are accepted too, which keeps the press from going on to the parent widget.
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()));
    event->accept();
}

}  // namespace palomir
