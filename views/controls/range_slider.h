#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace palomir {

enum class RangeSliderColorStyle { grayscale, aqua };
enum class RangeSliderKnobStyle { square, circular };
enum class DraggedSlider { start, end };

// The knob positions as fractions of the view width.
struct SelectionRange {
    double start = 0;
    double end = 1;
};

// What a selection observer hears about: the three derived values of the selection,
// each before and after a store that changes it.
enum class SelectionKey { start, end, length };
enum class ObservationPhase { willChange, didChange };

// A horizontal two-knob control selecting a sub-range of its track, such as the low and
// high ink limits of a curve. It keeps two fractions of its own width; callers map them
// onto their values. Coordinates are y-up view points.
class RangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit RangeSlider(QWidget* parent = nullptr);

    bool enabled = true;
    std::function<void(RangeSlider&)> onControlChanged;
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    bool snapsToIntegers = false;
    bool inclusiveLengthForSnapTo = true;  // kept with the settings; nothing reads it
    bool allowClicksOnBarToMoveSliders = true;
    RangeSliderColorStyle colorStyle = RangeSliderColorStyle::grayscale;
    RangeSliderKnobStyle knobStyle() const { return knobStyle_; }
    void setKnobStyle(RangeSliderKnobStyle style);
    const SelectionRange& selection() const { return selection_; }
    // Tells the observers (will, store, did, for each changed key in start, end, length
    // order), then calls onControlChanged when start or end changed. A store from code
    // notifies too: the owner keeps its fields in step through it.
    void setSelection(SelectionRange selection);
    std::optional<DraggedSlider> currentSliderDragging;

    using SelectionObserver = std::function<void(SelectionKey, ObservationPhase)>;
    void addSelectionObserver(SelectionObserver observer);

    QRectF startKnobFrame() const;
    QRectF endKnobFrame() const;
    QPainterPath trackPath() const;
    QPainterPath selectionPath() const;

    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void moveDraggedKnob(QPointF location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double knobWidth() const;
    QRectF knobFrame(double fraction, bool lowerClampFirst) const;
    QPainterPath knobPath(const QRectF& frame) const;
    double barHeight() const;
    double barY() const;
    QColor shownColor(QColor color, bool keepAlpha) const;
    QGradientStops makeBarFillGradient() const;

    double minValue_ = 0;
    double maxValue_ = 1;
    RangeSliderKnobStyle knobStyle_ = RangeSliderKnobStyle::square;
    SelectionRange selection_;
    std::vector<SelectionObserver> observers_;
    // Made at the first draw that shows a selection and kept, also when the style or the
    // enabled state change later.
    std::optional<QGradientStops> barFillGradient_;
};

}  // namespace palomir
