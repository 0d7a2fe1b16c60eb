#include "views/graphs/axis_numbers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "platform/ui/line_chart_view.h"
#include "platform/ui/system_colors.h"

namespace palomir {

void drawInsideAxisNumbers(QPainter& painter, QSizeF size, int steps) {
    const QFontMetricsF fit(graphLabelFont());
    // A view too small for a number per step shows none rather than a pile of them.
    if (steps < 1 || size.width() < steps * fit.horizontalAdvance(QStringLiteral("100")) ||
        size.height() < (steps + 2) * fit.height())
        return;
    painter.save();
    painter.resetTransform();
    const QFont font = graphLabelFont();
    painter.setFont(font);
    painter.setPen(SystemColors::systemGray());
    const QFontMetricsF metrics(font);
    constexpr double gap = 3;
    const double w = size.width();
    const double h = size.height();
    for (int k = 0; k <= steps; ++k) {
        const QString text = QString::number(100 * k / steps);
        const double advance = metrics.horizontalAdvance(text);
        // Along the bottom: centred on its grid line, the last one ending inside the plot.
        const double x = std::clamp(k * w / steps - advance / 2, gap, w - advance - gap);
        painter.drawText(QPointF(x, h - gap - metrics.descent()), text);
        if (k == 0) continue;  // the corner's 0 serves both axes
        // Along the left: centred on its grid line, the top one inside the plot.
        const double y = std::clamp(h - k * h / steps + metrics.ascent() / 2 - metrics.descent(),
                                    gap + metrics.ascent(), h - gap - metrics.height());
        painter.drawText(QPointF(gap, y), text);
    }
    painter.restore();
}

}  // namespace palomir
