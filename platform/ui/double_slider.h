#pragma once

#include <QSlider>

namespace palomir {

// A horizontal slider over doubles with two decimals (QSlider holds integers, in
// hundredths here). valueChangedByUser is emitted only for the user's moves.
class DoubleSlider : public QSlider {
    Q_OBJECT
public:
    explicit DoubleSlider(QWidget* parent = nullptr);

    double doubleValue() const;
    // Clamped to the range, rounded to hundredths.
    void setDoubleValue(double value);
    // Truncated toward zero.
    int intValue() const;

    double minimumDouble() const;
    double maximumDouble() const;
    void setDoubleRange(double minimum, double maximum);
    void setMaximumDouble(double maximum);

signals:
    void valueChangedByUser(double value);
};

}  // namespace palomir
