/*
 * Presents an integer QSlider as a slider over doubles by keeping hundredths as its ticks. Doubles
 * going in pass through toTicks, and values coming out are divided by the same scale, so 2.5 is
 * held as 250. Clamping to the range is left to QSlider.
 */
#include "platform/ui/double_slider.h"

#include <cmath>
#include <limits>

namespace palomir {

namespace {

constexpr double scale = 100.0;

// A finite value too large for int stops at the int limit, since converting it would be undefined;
// NaN and infinity give 0.
int toTicks(double value) {
    const double ticks = std::round(value * scale);
    if (!std::isfinite(ticks)) return 0;
    if (ticks >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (ticks <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(ticks);
}

}  // namespace

DoubleSlider::DoubleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // In ticks: one step, by key or by page, moves the value by 1.0.
    setSingleStep(100);
    setPageStep(100);
    // The action's position becomes the value right after this signal: it is applied
    // first, so receivers read the new value.
    connect(this, &QSlider::actionTriggered, this, [this](int) {
        setValue(sliderPosition());
        emit valueChangedByUser(doubleValue());
    });
}

double DoubleSlider::doubleValue() const { return value() / scale; }

void DoubleSlider::setDoubleValue(double value) { setValue(toTicks(value)); }

int DoubleSlider::intValue() const { return static_cast<int>(std::trunc(doubleValue())); }

double DoubleSlider::minimumDouble() const { return minimum() / scale; }

double DoubleSlider::maximumDouble() const { return maximum() / scale; }

void DoubleSlider::setDoubleRange(double minimum, double maximum) { setRange(toTicks(minimum), toTicks(maximum)); }

void DoubleSlider::setMaximumDouble(double maximum) { setMaximum(toTicks(maximum)); }

}  // namespace palomir
