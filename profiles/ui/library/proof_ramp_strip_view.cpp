/*
 * Paints Lab patches as a strip, or a plain fill when there are none. paintEvent only hands its
 * painter and size to draw, which reads the public labs field each time, so the same picture can
 * go to another painter.
 */
#include "profiles/ui/library/proof_ramp_strip_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"
#include "views/graphs/lab_display_color.h"

namespace palomir {

ProofRampStripView::ProofRampStripView(QWidget* parent) : QWidget(parent) { setMinimumHeight(20); }

void ProofRampStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size());
}

void ProofRampStripView::draw(QPainter& painter, QSizeF size) const {
    const double width = size.width();
    const double height = size.height();
    painter.save();
    painter.setTransform(yUpTransform(height), true);
    if (labs.empty()) {
        painter.fillRect(QRectF(0, 0, width, height), SystemColors::quaternaryLabel());
        painter.restore();
        return;
    }
    // Sorting a copy leaves labs in the caller's order; patches of equal L keep theirs.
    std::vector<CIELab> sorted = labs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CIELab& a, const CIELab& b) { return a.L > b.L; });
    const double n = static_cast<double>(sorted.size());
    // Neighbours share a rounded edge, so no gap opens: three patches across 100 points meet at 33
    // and 67.
    for (size_t i = 0; i < sorted.size(); ++i) {
        const double x0 = std::round(width * static_cast<double>(i) / n);
        const double x1 = std::round(width * static_cast<double>(i + 1) / n);
        painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), height), labDisplayColor(sorted[i], 1));
    }
    painter.setPen(QPen(SystemColors::separator(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.25, 0.25, width - 0.5, height - 0.5));
    painter.restore();
}

}  // namespace palomir
