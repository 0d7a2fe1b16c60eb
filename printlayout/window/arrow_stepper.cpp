/*
 * Both arrows lead to step(), which moves the value through the clamping setter and signals only a
 * real change.
 */
#include "printlayout/window/arrow_stepper.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace palomir {

ArrowStepper::ArrowStepper(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        button->setFixedSize(16, 11);
        // Holding an arrow down repeats its click, and so its step.
        button->setAutoRepeat(true);
        layout->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void ArrowStepper::setDoubleValue(double value) { value_ = std::clamp(value, minimum_, maximum_); }

void ArrowStepper::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    // std::clamp needs ordered bounds, so setRange(5, 3) becomes 5 to 5.
    maximum_ = std::max(minimum, maximum);
    setDoubleValue(value_);
}

void ArrowStepper::step(double direction) {
    const double before = value_;
    setDoubleValue(value_ + direction * increment_);
    // At the maximum of 100 an up click clamps back to 100 and emits nothing.
    if (value_ != before) emit stepped();
}

}  // namespace palomir
