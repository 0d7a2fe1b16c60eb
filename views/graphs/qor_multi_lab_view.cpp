#include "views/graphs/qor_multi_lab_view.h"

#include <QPainter>
#include <QPainterPath>

#include "views/graphs/lab_display_color.h"

namespace palomir {

QColor multiLabComponentColor(const std::vector<CIELabXvaluePair>& series) {
    if (series.empty()) return QColor();
    return labDisplayColor(series[((series.size() - 1) / 4) * 3].y, 0.75);
}

void QorMultiLabView::setComponentLabArrays(const std::vector<std::vector<CIELab>>& components) {
    ogLabArrays.clear();
    for (const auto& component : components) ogLabArrays.push_back(labXvaluePairs(component));
    showMultiComponents = true;
    update();
}

void QorMultiLabView::drawComponents(const std::vector<std::vector<CIELabXvaluePair>>& components, QPainter& painter) {
    for (const auto& series : components) {
        if (series.empty()) continue;
        const QColor color = multiLabComponentColor(series);
        painter.setPen(QPen(color, 1));
        painter.setBrush(color);
        for (const auto& p : series) painter.drawEllipse(lightnessPosition(p), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        if (series.size() < 2) continue;
        QPainterPath line;
        line.moveTo(lightnessPosition(series[0]));
        for (std::size_t i = 1; i < series.size(); ++i) line.lineTo(lightnessPosition(series[i]));
        painter.strokePath(line, QPen(color, 1.5));
    }
}

void QorMultiLabView::paintEvent(QPaintEvent* event) {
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
}

}  // namespace palomir
