/*
 * Paints several measured L* curves over the grid inherited from the single Lab view, with a
 * legend on top. Setting the components converts them to step positions and turns the
 * multi-component mode on; while that mode is off, painting is left to the base class. Names and
 * line colours are separate lists matched to the components by index, so a caller that changes the
 * components must keep all three in the same order.
 */
#include "views/graphs/qor_multi_lab_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/ui/system_colors.h"
#include "views/graphs/lab_display_color.h"

namespace palomir {

QColor multiLabComponentColor(const std::vector<CIELabXvaluePair>& series) {
    // The empty case has to leave first, since size() − 1 would wrap around. The integer division
    // keeps the index in range: 21 values give 20 / 4 · 3 = 15, while 4 values or fewer give 0.
    if (series.empty()) return QColor();
    return labDisplayColor(series[((series.size() - 1) / 4) * 3].y, 0.75);
}

void QorMultiLabView::setComponentLabArrays(const std::vector<std::vector<CIELab>>& components) {
    ogLabArrays.clear();
    for (const auto& component : components) ogLabArrays.push_back(labXvaluePairs(component));
    showMultiComponents = true;
    update();
}

namespace {
constexpr double legendPadding = 6;
constexpr double legendSwatch = 16;
}  // namespace

QRectF QorMultiLabView::legendRect() const {
    const QFontMetricsF metrics(labelFont());
    double widest = 0;
    int rows = 0;
    // A row needs both a name and a colour at its index. drawLegend repeats this test, and the two
    // must stay alike or the rows no longer fit the box.
    for (std::size_t i = 0; i < componentNames.size() && i < componentLineColors.size(); ++i) {
        if (componentNames[i].empty()) continue;
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(componentNames[i])));
        ++rows;
    }
    if (rows == 0) return {};
    // Padding goes left of the swatch, between swatch and text, and right of the text: a widest
    // name of 40 makes 18 + 16 + 40 = 74.
    const double w = 3 * legendPadding + legendSwatch + widest;
    const double h = 2 * legendPadding + rows * metrics.height();
    // Inside the plot's lower left corner, under the curves, which fall from paper white at the left.
    return QRectF(inset + legendPadding, height() - 20 - legendPadding - h, w, h);
}

void QorMultiLabView::drawLegend(QPainter& painter) {
    const QRectF box = legendRect();
    if (box.isEmpty()) return;
    painter.save();
    // legendRect is in y-down widget coordinates, and text drawn under the y-up transform would
    // come out mirrored; the restore at the end brings the transform back.
    painter.resetTransform();
    painter.setFont(labelFont());
    painter.setPen(QPen(SystemColors::lightGray(), 1));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    const QFontMetricsF metrics(labelFont());
    double y = box.top() + legendPadding;
    for (std::size_t i = 0; i < componentNames.size() && i < componentLineColors.size(); ++i) {
        if (componentNames[i].empty()) continue;
        const double middle = y + metrics.height() / 2;
        painter.setPen(QPen(componentLineColors[i], 2));
        painter.drawLine(QPointF(box.left() + legendPadding, middle),
                         QPointF(box.left() + legendPadding + legendSwatch, middle));
        painter.setPen(SystemColors::black());
        // Text is placed by its baseline, so the ascent is added to the top of the row.
        painter.drawText(QPointF(box.left() + 2 * legendPadding + legendSwatch, y + metrics.ascent()),
                         QString::fromStdString(componentNames[i]));
        y += metrics.height();
    }
    painter.restore();
}

void QorMultiLabView::drawComponents(const std::vector<std::vector<CIELabXvaluePair>>& components, QPainter& painter) {
    for (std::size_t k = 0; k < components.size(); ++k) {
        const auto& series = components[k];
        if (series.empty()) continue;
        // The dots keep the component's measured colour; its line takes its ink's, so
        // near-neutral components that measure alike still read apart.
        const QColor color = multiLabComponentColor(series);
        const QColor lineColor = k < componentLineColors.size() ? componentLineColors[k] : color;
        painter.setPen(QPen(color, 1));
        painter.setBrush(color);
        for (const auto& p : series) painter.drawEllipse(lightnessPosition(p), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        // A single value has nothing to join, so it stays a lone dot.
        if (series.size() < 2) continue;
        QPainterPath line;
        line.moveTo(lightnessPosition(series[0]));
        for (std::size_t i = 1; i < series.size(); ++i) line.lineTo(lightnessPosition(series[i]));
        painter.strokePath(line, QPen(lineColor, 1.5));
    }
}

void QorMultiLabView::paintEvent(QPaintEvent* event) {
    // This leaves before a painter is opened here, as Qt allows only one active painter on a
    // widget at a time.
    if (!showMultiComponents) {
        QorLabView::paintEvent(event);
        return;
    }
    // The default ramp stands in for an empty list and stays until the next components.
    if (ogLabArrays.empty()) ogLabArrays.push_back(moclLab);
    QPainter painter(this);
    beginPaint(painter);
    drawGrid(painter);
    drawComponents(ogLabArrays, painter);
    drawLegend(painter);
}

}  // namespace palomir
