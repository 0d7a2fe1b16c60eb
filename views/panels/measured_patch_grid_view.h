#pragma once

#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measurements/located_lab_sample.h"

class QLabel;

namespace palomir {

// "A1" gives (A, 1), "b12" (B, 12), "AA3x" (AA, 3); a name without leading letters or
// without digits right after them gives nothing.
std::optional<SampleGridName> parsePatchName(std::string_view name);
// Fewer code points first, then code-point order: A ... Z, AA, AB, ...
bool rowLabelOrder(const std::string& a, const std::string& b);

// The measured patches laid out as on the printed chart, one square per reading in its
// sRGB rendering, with a hover readout. Qt's orientation: row 0 at the top.
class MeasuredPatchGridView : public QWidget {
    Q_OBJECT
public:
    struct Cell {
        int row = 0;
        int column = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    explicit MeasuredPatchGridView(QWidget* parent = nullptr);

    std::vector<LocatedLabSample> samples;
    int rows = 1;
    int columns = 1;
    std::vector<Cell> cellForSample;
    std::vector<QRectF> patchRects;  // rebuilt by every paint
    QLabel* const readout;

    std::string summaryText() const;
    virtual void configureReadout();
    // By patch names when every name parses; else by the readings' interleave stride,
    // else a square-ish grid filled row by row.
    virtual void rebuildLayout();
    virtual void showReadout(int sampleIndex, QPointF location);

    // The reading whose square holds the point, from the last paint's geometry.
    std::optional<int> sampleAt(QPointF location) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // First reading of each cell, row-major, -1 for an empty cell; a hover looks a
    // cell up here instead of scanning every square.
    std::vector<int> firstSampleInCell_;
    double squareSize_ = 0;
    QPointF gridOrigin_;
};

}  // namespace palomir
