/*
 * Paints a small graph of ink curves and a correction curve, on screen through paintEvent() or
 * into any painter through draw(). Coordinates are y-up, with the flip removed while the labels
 * are drawn. Later steps cover earlier ones: frame, grid, diagonal, axes, labels, quad curves,
 * then the correction. polyline() scales both kinds of curve to the same plot height, each by its
 * own maximum.
 */
#include "profiles/ui/library/curve_preview_thumb_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"
#include "views/graphs/ink_channel_colors.h"

namespace palomir {

namespace {

// A polyline through the values across the plot, each limited to 0…top.
QPainterPath polyline(const std::vector<double>& values, const QRectF& plot, double top) {
    QPainterPath path;
    // Needs at least two values: one value makes this 0 and the x position 0/0, and an empty list
    // wraps the unsigned size. draw() checks the size before calling.
    const double last = static_cast<double>(values.size() - 1);
    for (size_t j = 0; j < values.size(); ++j) {
        // The comparison is false for NaN, so NaN becomes 0 here; clamp alone would let it
        // through. 70000 with a top of 65535 becomes 65535.
        const double v = std::clamp(values[j] > 0 ? values[j] : 0.0, 0.0, top);
        // In a 200 by 120 view the plot starts at (24, 15) and is 170 by 99, so the last value
        // lies at x = 194 and a half-height value at y = 64.5.
        const QPointF point(plot.left() + plot.width() * static_cast<double>(j) / last,
                            plot.top() + v * plot.height() / top);
        if (j == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

}  // namespace

CurvePreviewThumbView::CurvePreviewThumbView(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 80); }

void CurvePreviewThumbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size());
}

QColor CurvePreviewThumbView::channelColor(size_t index, const std::vector<std::string>& quadInks) {
    const auto& palette = inkChannelColors();
    // With two names, index 1 takes its name's colour, index 2 the palette's third entry, and an
    // index past the palette its last.
    QColor colour = index < quadInks.size() ? inkColorForChannelName(quadInks[index])
                                            : palette[std::min(index, palette.size() - 1)];
    return colour.isValid() ? colour : SystemColors::controlText();
}

QRectF CurvePreviewThumbView::plotArea(QSizeF size) {
    // The floor of 1 keeps the plot from turning inside out: a width of 20 would give 20 - 24 - 6
    // = -10.
    return QRectF(leftGutter, bottomGutter, std::max(1.0, size.width() - leftGutter - rightPadding),
                  std::max(1.0, size.height() - bottomGutter - topPadding));
}

void CurvePreviewThumbView::draw(QPainter& painter, QSizeF size) const {
    const double height = size.height();
    // The painter belongs to the caller, so each way out of this method must restore it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform yUp = yUpTransform(height);
    // The flip is combined with the caller's transform and does not replace it.
    painter.setTransform(yUp, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SystemColors::quaternaryLabel(), 1));
    painter.drawRect(QRectF(0.25, 0.25, size.width() - 0.5, height - 0.5));

    // In y-up terms QRectF's top() is the plot's lowest y and bottom() its highest.
    const QRectF plot = plotArea(size);
    // Without data the view shows just its frame. A list holding one too-short curve is not empty
    // and still gets the grid.
    if (quad.empty() && correction.empty()) {
        painter.restore();
        return;
    }
    QPainterPath grid;
    for (double f : {0.25, 0.5, 0.75}) {
        grid.moveTo(plot.left(), plot.top() + plot.height() * f);
        grid.lineTo(plot.right(), plot.top() + plot.height() * f);
        grid.moveTo(plot.left() + plot.width() * f, plot.top());
        grid.lineTo(plot.left() + plot.width() * f, plot.bottom());
    }
    painter.setPen(QPen(SystemColors::quaternaryLabel(), 0.5));
    painter.drawPath(grid);
    QPen dashed(SystemColors::tertiaryLabel(), 0.5);
    // 2 / 0.5 = 4 pen widths, which at a width of 0.5 is 2 points.
    dashed.setDashPattern({2 / 0.5, 2 / 0.5});  // Qt counts dashes in pen widths
    painter.setPen(dashed);
    painter.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.right(), plot.bottom()));
    QPainterPath axes;
    axes.moveTo(plot.left(), plot.bottom());
    axes.lineTo(plot.left(), plot.top());
    axes.lineTo(plot.right(), plot.top());
    painter.setPen(QPen(SystemColors::tertiaryLabel(), 1));
    painter.drawPath(axes);

    // Labels are placed by their lower-left corner in y-up points and drawn unflipped.
    painter.setTransform(yUp.inverted() * painter.transform());
    painter.setFont(fontOfPointSize(painter.font(), 9));
    painter.setPen(SystemColors::secondaryLabel());
    // Measured after the font is set, so the widths match the text drawn.
    const QFontMetricsF metrics(painter.font());
    auto label = [&](const char* text, double x, double y) {
        drawTextAtYUpPoint(painter, height, QPointF(x, y), QString::fromUtf8(text));
    };
    auto width = [&](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    // Subtracting the text width right-aligns the number, ending 4 points left of the axis.
    label("255", plot.left() - 4 - width("255"), plot.bottom() - 6);
    label("0", plot.left() - 4 - width("0"), plot.top() - 3);
    label("White", plot.left(), 1);
    label("Input", plot.center().x() - width("Input") / 2, 1);
    label("Black", plot.right() - width("Black"), 1);
    // The curves are in y-up points again, so the flip has to go back on.
    painter.setTransform(yUp, true);

    // Channel 0 last, on top of the others.
    for (size_t n = quad.size(); n-- > 0;) {
        // The loop tests n before lowering it, so three channels run 2, 1, 0 and an empty list is
        // never entered.
        if (quad[n].size() < 2) continue;
        painter.setPen(QPen(channelColor(n, quadInks), n == 0 ? 1.5 : 1));
        painter.drawPath(polyline(quad[n], plot, 65535));
    }
    if (correction.size() >= 2) {
        painter.setPen(QPen(SystemColors::controlText(), 1.5));
        // With a top of 100, 50 percent lands at the same height as 32767.5 in a quad curve.
        painter.drawPath(polyline(correction, plot, 100));
    }
    painter.restore();
}

}  // namespace palomir
