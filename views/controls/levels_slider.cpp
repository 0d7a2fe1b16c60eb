/*
 * Turns mouse drags and Alt key changes into a black point, a white point and a gamma value, and
 * paints them as handles on one track. Qt's mouse events are flipped to y-up coordinates and
 * passed to mouseDown, mouseDragged and mouseUp, which work on the handle kept in `dragging` from
 * press to release. Changes made this way reach the owner through onChange, with the cause set for
 * the length of the call; the setters only clamp and repaint. While the slider is shown, an
 * application-wide event filter feeds optionKeyChanged, so a preview can come and go without the
 * mouse moving.
 */
#include "views/controls/levels_slider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"
#include "views/controls/knob_shadow.h"

namespace palomir {

namespace {

// Replaces the colour's own alpha; it does not scale it.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// Watches the modifier keys application-wide and tells the slider whether Alt is down;
// every event passes on unchanged.
class ModifierKeyMonitor : public QObject {
public:
    explicit ModifierKeyMonitor(LevelsSlider& slider) : QObject(&slider), slider_(slider) {}

protected:
    // An application filter can see one key press several times as Qt passes it from the window to
    // its widgets. optionKeyChanged therefore has to bear repeated calls with the same state.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        // For Alt itself the event type gives the new state. The other modifiers leave Alt as it
        // is, so there the event's modifier flags are read.
        case Qt::Key_Alt: slider_.optionKeyChanged(event->type() == QEvent::KeyPress); break;
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta: slider_.optionKeyChanged(key->modifiers().testFlag(Qt::AltModifier)); break;
        default: break;
        }
        return false;
    }

private:
    LevelsSlider& slider_;
};

}  // namespace

LevelsSlider::LevelsSlider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The monitor is also a child, but Qt deletes children only after this class's members are gone;
// removing it here ends its use of the slider earlier.
LevelsSlider::~LevelsSlider() { removeMonitor(); }

QSize LevelsSlider::sizeHint() const { return QSize(-1, 22); }

void LevelsSlider::setBlack(double value) {
    // The upper bound is applied last, so the gap wins over the requested value: with white at
    // 0.6, a request for 0.9 gives 0.58.
    black_ = std::min(std::max(value, 0.0), white_ - minGap);
    update();
}

void LevelsSlider::setWhite(double value) {
    white_ = std::max(std::min(value, 1.0), black_ + minGap);
    update();
}

void LevelsSlider::setGamma(double value) {
    gamma_ = std::min(std::max(value, gammaMin), gammaMax);
    update();
}

void LevelsSlider::setLevels(double black, double white, double gamma) {
    // White is settled first and black gives way to it, so the result does not depend on the old
    // levels, as it would with setBlack and setWhite called in turn. For 0.9 and 0.5, black
    // becomes 0.48 and white stays 0.5.
    const double w = std::clamp(white, 0.0, 1.0);
    black_ = std::min(std::max(black, 0.0), w - minGap);
    white_ = std::max(w, black_ + minGap);
    gamma_ = std::clamp(gamma, gammaMin, gammaMax);
    update();
}

// Gamma 1 puts the handle halfway between the points and a higher gamma moves it towards black:
// for 0.2 to 0.8 at gamma 2 it is 0.2 + 0.6 * 0.25 = 0.35. updateDrag holds the inverse, so the
// two must change together.
double LevelsSlider::midtone() const { return black_ + (white_ - black_) * std::pow(2.0, -gamma_); }

double LevelsSlider::knobRadius() const { return std::min(9.0, height() / 2.0 - knobInset); }

QRectF LevelsSlider::trackRect() const {
    const double r = knobRadius();
    // The track is inset by a knob radius at both ends, so knobs at 0 and 1 stay inside the
    // widget. A widget of 218 by 22 has radius 9 and a track from 9 to 209. The minimum width of 1
    // keeps the division in updateDrag away from zero.
    return QRectF(r, (height() - trackHeight) / 2, std::max(1.0, width() - 2 * r), trackHeight);
}

double LevelsSlider::position(double value) const {
    const QRectF track = trackRect();
    return track.left() + std::clamp(value, 0.0, 1.0) * track.width();
}

std::optional<LevelsSlider::Handle> LevelsSlider::handleAt(double x) const {
    const std::pair<Handle, double> candidates[] = {
        {Handle::black, position(black_)}, {Handle::gamma, position(midtone())}, {Handle::white, position(white_)}};
    // Only a strictly smaller distance replaces the best, so ties go to the earlier entry: black,
    // then gamma, then white.
    const auto* best = &candidates[0];
    for (const auto& candidate : candidates)
        if (std::abs(candidate.second - x) < std::abs(best->second - x)) best = &candidate;
    if (std::abs(best->second - x) <= knobRadius() + 8) return best->first;
    return std::nullopt;
}

void LevelsSlider::updateDrag(double x, bool optionIsDown) {
    if (!dragging) return;
    const QRectF track = trackRect();
    // The inverse of position(): on a track from 9 to 209, x = 109 gives 0.5.
    const double t = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    std::optional<LevelsThresholdPreview> preview;
    switch (*dragging) {
    case Handle::white:
        white_ = std::max(t, black_ + minGap);
        if (optionIsDown) preview = LevelsThresholdPreview{LevelsThresholdPreview::Kind::whitePoint, white_};
        break;
    case Handle::black:
        black_ = std::min(t, white_ - minGap);
        if (optionIsDown) preview = LevelsThresholdPreview{LevelsThresholdPreview::Kind::blackPoint, black_};
        break;
    case Handle::gamma:
        if (white_ - black_ > 0) {
            // The limits keep log2 away from zero. At the black point u is 0.001, which gives
            // about 9.966; at the white point 0.999 gives about 0.0014, raised to gammaMin.
            const double u = std::clamp((t - black_) / (white_ - black_), 0.001, 0.999);
            gamma_ = std::clamp(-std::log2(u), gammaMin, gammaMax);
        }
        break;
    }
    // Assigned on each step, also when empty, so a drag without Alt clears an earlier preview. It
    // must precede reportChange, whose callback may read it.
    thresholdPreview = preview;
    update();
    reportChange();
}

void LevelsSlider::reportChange() {
    if (onChange) onChange(*this);
}

void LevelsSlider::mouseDown(QPointF location, Qt::KeyboardModifiers modifiers) {
    if (!enabled) return;
    const bool eventAlt = modifiers.testFlag(Qt::AltModifier);
    // The keyboard is asked as well as the event, so Alt counts when either of them reports it.
    optionDown = eventAlt || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    dragging = handleAt(location.x());
    if (!dragging) return;
    // Has to be a named local, so that the cause still holds when updateDrag reports.
    ChangeCauseScope cause(cause_, ControlChangeCause::mouseDown);
    updateDrag(location.x(), optionDown || eventAlt);
}

void LevelsSlider::mouseDragged(QPointF location, Qt::KeyboardModifiers modifiers) {
    if (!enabled || !dragging) return;
    ChangeCauseScope cause(cause_, ControlChangeCause::mouseDragged);
    updateDrag(location.x(), optionDown || modifiers.testFlag(Qt::AltModifier));
}

void LevelsSlider::mouseUp(QPointF) {
    if (!enabled || !dragging) return;
    // Drag and preview are cleared before the report, so the callback sees the finished state. The
    // release position is not used; the values stay as the last drag step left them.
    dragging.reset();
    thresholdPreview.reset();
    ChangeCauseScope cause(cause_, ControlChangeCause::mouseUp);
    reportChange();
}

void LevelsSlider::optionKeyChanged(bool isDown) {
    optionDown = isDown;
    if (!dragging) return;
    std::optional<LevelsThresholdPreview> wanted;
    // The midtone has no preview, so `wanted` stays empty here and a report follows only if there
    // is one to clear.
    if (*dragging == Handle::gamma) {
        if (!thresholdPreview) return;
    } else if (isDown) {
        wanted = *dragging == Handle::black ? LevelsThresholdPreview{LevelsThresholdPreview::Kind::blackPoint, black_}
                                            : LevelsThresholdPreview{LevelsThresholdPreview::Kind::whitePoint, white_};
        // Reports only a real change: a second Alt press at the same value ends here, and a second
        // release ends in the branch below.
        if (thresholdPreview == wanted) return;
    } else if (!thresholdPreview) {
        return;
    }
    thresholdPreview = wanted;
    update();
    ChangeCauseScope cause(cause_, ControlChangeCause::modifierKey);
    reportChange();
}

void LevelsSlider::removeMonitor() {
    if (!monitor_) return;
    // qApp is null once the application object is gone, which a slider may outlive.
    if (qApp) qApp->removeEventFilter(monitor_);
    // The QPointer becomes null with this, so isWatchingModifierKeys turns false and a second call
    // returns at once.
    delete monitor_.data();
}

void LevelsSlider::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Drops an earlier monitor first, so that repeated show events do not leave two filters.
    removeMonitor();
    monitor_ = new ModifierKeyMonitor(*this);
    qApp->installEventFilter(monitor_);
}

void LevelsSlider::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    removeMonitor();
}

void LevelsSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on larger y is higher on screen, so track.bottom() is the track's upper edge and
    // the accent bar lies above it.
    painter.setTransform(yUpTransform(height()));
    const double a = enabled ? 1.0 : 0.5;
    const double r = knobRadius();
    const double h = height();
    const QRectF track = trackRect();

    QPainterPath trackPath;
    trackPath.addRoundedRect(track, trackHeight / 2, trackHeight / 2);
    QLinearGradient shade(track.left(), 0, track.right(), 0);
    shade.setColorAt(0, withAlpha(SystemColors::black(), a));
    shade.setColorAt(1, withAlpha(SystemColors::white(), a));
    painter.fillPath(trackPath, shade);
    painter.strokePath(trackPath, QPen(withAlpha(SystemColors::grid(), a), 1));

    const double blackX = position(black_);
    const double whiteX = position(white_);
    painter.fillRect(QRectF(blackX, track.bottom() + 2, whiteX - blackX, 2),
                     withAlpha(SystemColors::controlAccent(), 0.7 * a));

    // Drawn after the bar, so the knobs cover its ends; the midtone comes last and stays visible
    // when the points are close.
    for (const double x : {blackX, whiteX}) {
        QPainterPath knob;
        knob.addEllipse(QPointF(x, h / 2), r, r);
        fillKnobShadow(painter, knob, QPointF(0, -1), withAlpha(SystemColors::shadow(), 0.25 * a));
        painter.fillPath(knob, withAlpha(SystemColors::control(), a));
        painter.strokePath(knob, QPen(withAlpha(SystemColors::grid(), a), 1));
    }

    QPainterPath mid;
    mid.addEllipse(QPointF(position(midtone()), h / 2), 0.62 * r, 0.62 * r);
    painter.fillPath(mid, withAlpha(SystemColors::controlAccent(), a));
    painter.strokePath(mid, QPen(withAlpha(SystemColors::white(), 0.9 * a), 1));
}

void LevelsSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(flipY(event->position(), height()), event->modifiers());
    event->accept();
}

void LevelsSlider::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() is NoButton, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()), event->modifiers());
    event->accept();
}

void LevelsSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(flipY(event->position(), height()));
    event->accept();
}

}  // namespace palomir
