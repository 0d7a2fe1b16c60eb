#pragma once

#include <QWidget>
#include <vector>

#include "core/colour/cielab.h"

class QLabel;

namespace palomir {

class ColorSampleView;

// Told about every patch pick while the mouse button is down.
class ColorSampleViewDelegate {
public:
    virtual ~ColorSampleViewDelegate() = default;
    virtual void didSelectColorSample(ColorSampleView& view, int patchIndex) = 0;
};

// A row of Lab colours as adjacent patches; while the button is down a readout shows
// the exact L*, a*, b* of the patch under the pointer. Coordinates are y-up.
class ColorSampleView : public QWidget {
    Q_OBJECT
public:
    explicit ColorSampleView(QWidget* parent = nullptr);

    ColorSampleViewDelegate* delegate = nullptr;  // not owned
    // Both follow the view's size at every paint; picking uses the last paint's.
    double patchHeight = 20;
    double patchWidth = 20;
    std::vector<CIELab> colorSamples;
    QLabel* const label;

    // The readout's lower-left corner at (x, y), or its lower-right in the right half.
    virtual void showReadout(double x, double y, const CIELab& lab);

    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp(QPointF location);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pick(QPointF location);
};

}  // namespace palomir
