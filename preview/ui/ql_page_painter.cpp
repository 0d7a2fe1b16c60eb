/*
 * Paints a finished page layout: background first, then texts, ramps, graphs, the scatter and last
 * the scroll list. Positions come from the layout, so nothing is measured here except the font's
 * ascent. The painter's state is saved and restored around the whole page, and again around the
 * list, whose clip must not affect later painting.
 */
#include "preview/ui/ql_page_painter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "preview/ui/ql_scatter_painter.h"
#include "preview/ui/ql_style.h"

namespace palomir {

namespace {

void paintText(QPainter& painter, const QLPageLayout::Text& text) {
    painter.setFont(text.font);
    painter.setPen(text.color);
    // drawText with a point expects the baseline, so the ascent is added to the top of the rect.
    painter.drawText(QPointF(text.rect.left(), text.rect.top() + QFontMetricsF(text.font).ascent()), text.text);
}

void paintRamp(QPainter& painter, const QLPageLayout::Ramp& ramp, const QLPaintOptions& options) {
    if (ramp.rect.width() <= 0 || ramp.rect.height() <= 0) return;
    paint(painter, ramp.rect, QLColorRampView{*ramp.labs}, options);
}

}  // namespace

void paintPage(QPainter& painter, QSizeF view, const QLPageLayout& layout, const QLCamera& camera,
               const QLPaintOptions& options) {
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), view), QLStyle::pageBackground());
    for (const auto& text : layout.texts) paintText(painter, text);
    for (const auto& ramp : layout.ramps) paintRamp(painter, ramp, options);
    for (const auto& graph : layout.graphs)
        if (graph.rect.width() > 0 && graph.rect.height() > 0) paint(painter, graph.rect, *graph.view, options);
    if (layout.scatter)
        paintLabScatter(painter, layout.scatter->rect, makeLabScatterScene(*layout.scatter->labs), camera);
    if (const auto& list = layout.scrollList) {
        painter.save();
        // Rows cut by the edges reach outside the viewport. Intersecting keeps a clip the caller
        // has already set.
        painter.setClipRect(list->viewport, Qt::IntersectClip);
        for (const auto& text : list->labels) paintText(painter, text);
        for (const auto& ramp : list->ramps) paintRamp(painter, ramp, options);
        if (list->indicator) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath knob;
            // A radius of 2 on the 4 px wide knob gives it fully round ends.
            knob.addRoundedRect(*list->indicator, 2, 2);
            painter.fillPath(knob, QLStyle::tertiaryLabel());
        }
        painter.restore();
    }
    painter.restore();
}

}  // namespace palomir
