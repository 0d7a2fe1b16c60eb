#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "views/controls/control_change_cause.h"

namespace palomir {

// The threshold preview the image editor draws while Alt is held during a black or white
// point drag.
struct LevelsThresholdPreview {
    enum class Kind { blackPoint, whitePoint };
    Kind kind = Kind::blackPoint;
    double value = 0;
    friend bool operator==(const LevelsThresholdPreview&, const LevelsThresholdPreview&) = default;
};

// One-line levels control: black point, white point and a midtone (gamma) handle on one
// track. Holding Alt while dragging the black or white point asks the owner for a
// threshold preview at that value. Coordinates are y-up view points.
class LevelsSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { black, white, gamma };

    explicit LevelsSlider(QWidget* parent = nullptr);
    ~LevelsSlider() override;

    std::function<void(LevelsSlider&)> onChange;
    std::optional<LevelsThresholdPreview> thresholdPreview;
    bool optionDown = false;
    bool enabled = true;
    static constexpr double minGap = 0.02;
    static constexpr double gammaMin = 0.1;
    static constexpr double gammaMax = 10;
    static constexpr double knobInset = 1.5;
    static constexpr double trackHeight = 5;
    std::optional<Handle> dragging;

    // The setters clamp and repaint; they call nothing.
    double black() const { return black_; }
    void setBlack(double value);
    double white() const { return white_; }
    void setWhite(double value);
    double gamma() const { return gamma_; }
    void setGamma(double value);
    void setLevels(double black, double white, double gamma);
    double midtone() const;

    // What the current onChange call arises from; programmatic outside the events.
    ControlChangeCause changeCause() const { return cause_; }
    // Whether the modifier-key watch is installed (while the slider is shown in a window).
    bool isWatchingModifierKeys() const { return monitor_ != nullptr; }

    double knobRadius() const;
    QRectF trackRect() const;
    double position(double value) const;
    std::optional<Handle> handleAt(double x) const;
    void updateDrag(double x, bool optionIsDown);

    void mouseDown(QPointF location, Qt::KeyboardModifiers modifiers = {});
    void mouseDragged(QPointF location, Qt::KeyboardModifiers modifiers = {});
    void mouseUp(QPointF location);
    void optionKeyChanged(bool isDown);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void removeMonitor();
    void reportChange();

    double black_ = 0;
    double white_ = 1;
    double gamma_ = 1;
    ControlChangeCause cause_ = ControlChangeCause::programmatic;
    QPointer<QObject> monitor_;
};

}  // namespace palomir
