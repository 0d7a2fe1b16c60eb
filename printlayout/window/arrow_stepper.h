#pragma once

#include <QWidget>

class QToolButton;

namespace palomir {

// Two small arrow buttons that step a number up or down within a range; the field beside
// it shows the number. A click changes the value and then emits `stepped`.
class ArrowStepper : public QWidget {
    Q_OBJECT
public:
    explicit ArrowStepper(QWidget* parent = nullptr);

    double doubleValue() const { return value_; }
    // Clamped into the range.
    void setDoubleValue(double value);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    void setRange(double minimum, double maximum);
    double increment() const { return increment_; }
    void setIncrement(double increment) { increment_ = increment; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void stepped();

private:
    void step(double direction);

    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 100;
    double increment_ = 1;
};

}  // namespace palomir
