/*
 * Paints the sheet back to front in view points with y growing upward. paintEvent flips the
 * painter once and hands the damaged rectangle to drawSheet, which lays down background, shadow,
 * paper and guides, then the tiles in document order, then registration marks, marquee and rulers.
 * Sheet geometry passes through sheetToViewTransform, while lengths such as borders and margins
 * are multiplied by viewScale. A tile's decoration is measured from the picture fitted inside its
 * frame, so most of it waits until the image has a decoded entry. Helpers that change the clip or
 * transform save and restore the painter, because later steps rely on the flipped state.
 */
#include "views/sheet/sheet_view.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "platform/ui/qt_text.h"
#include "sheet/profile_label.h"
#include "sheet/sheet_geometry.h"
#include "views/sheet/sheet_view_rects.h"

namespace palomir {

using namespace sheet_rects;

namespace {

// Under the y-up painter the QRectF's top holds the lower edge, so QRectF's own top and bottom
// names read the other way round here.
QRectF toQRect(const RectD& r) { return {r.x, r.y, r.width, r.height}; }

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor systemRed() { return QColor(255, 59, 48); }

// Qt's default square cap would lengthen each line by half its width at both ends, and its bevel
// join would cut the corners off a thick border.
QPen pen(const QColor& color, double width) {
    QPen p(color, width);
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

// Qt counts dash lengths in pen widths. With the width fixed at 1, on and off are plain view
// points.
QPen dashedPen(const QColor& color, double on, double off) {
    QPen p = pen(color, 1);
    p.setDashPattern({on, off});
    p.setDashOffset(0);
    return p;
}

}  // namespace

QFont SheetView::viewFont(double size, QFont::Weight weight) const {
    // One font point is one view point, as on the platform the sheet's sizes come from.
    QFont f = font();
    // Qt turns points into pixels by dpi / 72, and this factor cancels that. At 96 dpi a size of
    // 12 becomes 9 points, which Qt draws 12 pixels high.
    f.setPointSizeF(size * 72.0 / std::max(1, logicalDpiY()));
    f.setWeight(weight);
    return f;
}

// The painter carries the y-up transform; text is drawn un-flipped about its own lower-left
// corner at `origin`.
void SheetView::drawText(QPainter& painter, PointD origin, const QString& text) {
    painter.save();
    painter.translate(origin.x, origin.y);
    painter.scale(1, -1);
    const QFontMetricsF metrics(painter.font());
    // After the second flip y grows downward again, so a baseline at -descent puts the bottom of
    // the descenders exactly on the origin.
    painter.drawText(QPointF(0, -metrics.descent()), text);
    painter.restore();
}

// Each handle is centred on its corner, so half of it lies outside the frame. Bottom corners use
// minY because y grows upward.
std::map<SheetView::Corner, RectD> SheetView::handleRects(const RectD& r) {
    const double h = handleSize / 2;
    return {{Corner::bottomLeft, {r.minX() - h, r.minY() - h, handleSize, handleSize}},
            {Corner::bottomRight, {r.maxX() - h, r.minY() - h, handleSize, handleSize}},
            {Corner::topLeft, {r.minX() - h, r.maxY() - h, handleSize, handleSize}},
            {Corner::topRight, {r.maxX() - h, r.maxY() - h, handleSize, handleSize}}};
}

void SheetView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, height());
    painter.scale(1, -1);
    const QRect r = event->rect();
    // The event's rectangle is measured from the top, so its lower edge has to be worked out. In a
    // view 600 high, a rectangle at y 100 with height 50 covers 450 to 500 here.
    drawSheet(painter, {double(r.x()), double(height() - r.y() - r.height()), double(r.width()), double(r.height())});
}

void SheetView::drawSheet(QPainter& painter, const RectD& dirtyRect) {
    const QPalette& colors = palette();
    const AffineD transform = sheetToViewTransform();
    const SheetLayout& layout = document_.layout;
    painter.fillRect(toQRect(dirtyRect), colors.color(QPalette::Window));

    const RectD paper = apply(transform, {0, 0, layout.paperSize.width, layout.paperSize.height});
    // A soft shadow below the paper, in a few widening layers.
    for (int i = 4; i >= 1; --i) {
        // The layers overlap, so the shadow is darkest next to the paper. The widest grows by 8
        // with alpha 14, the narrowest by 2 with alpha 29. Subtracting 2 from y moves them down.
        const double grow = 2.0 * i;
        painter.fillRect(toQRect(inset(RectD{paper.x, paper.y - 2, paper.width, paper.height}, -grow, -grow)),
                         QColor(0, 0, 0, int(255 * 0.35 / (i + 2))));
    }
    // Must follow the shadow, whose layers also cover the area of the paper itself.
    painter.fillRect(toQRect(paper), Qt::white);

    painter.setPen(dashedPen(withAlpha(colors.color(QPalette::Mid), 0.6), 4, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toQRect(apply(transform, layout.imageableBounds)));

    // The grid goes under the tiles and the rulers go on last, so pictures hide the grid but never
    // the rulers.
    if (showRulerGuides_) drawGuideGrid(painter, transform);
    for (const auto& image : document_.images) drawTile(painter, image, transform, dirtyRect);
    if (layout.showRegistrationMarks) drawRegistrationMarks(painter, transform);
    if (marqueeRectSheet_) drawMarquee(painter, apply(transform, *marqueeRectSheet_));
    if (showRulerGuides_) drawRulers(painter, transform);
}

void SheetView::drawTile(QPainter& painter, const PlacedImage& image, const AffineD& transform,
                         const RectD& dirtyRect) {
    // The test uses redrawBounds and not the frame, since border, label, caption and marks are
    // drawn outside the frame and would be left stale if only they were damaged.
    if (!intersects(redrawBounds(image, transform), dirtyRect)) return;
    const QPalette& colors = palette();
    const SheetLayout& layout = document_.layout;
    const double s = viewScale();
    const RectD frame = apply(transform, image.frame);
    const RectD paper = apply(transform, {0, 0, layout.paperSize.width, layout.paperSize.height});
    const auto entry = decodedEntry(image);

    // Stays equal to the frame while nothing is decoded, so the clipping warning further down
    // still has a rectangle to work with.
    RectD picture = frame;
    if (!entry) {
        painter.fillRect(toQRect(frame), colors.color(QPalette::Dark));
        painter.setFont(viewFont(10));
        painter.setPen(Qt::white);
        drawText(painter, {frame.minX() + 4, frame.minY() + 4}, pathToQString(image.sourceURL.path().filename()));
    } else {
        const SizeD size = turnedSize(entry->pixelSize.width, entry->pixelSize.height, image.quarterTurns());
        // The fit uses the size after the quarter turns and can leave part of the frame empty.
        // Everything below that hugs the image uses picture, and only the selection outline and
        // handles use frame.
        picture = aspectFit(size, frame);
        const PreviewPicture preview = previewImage(image, *entry);
        painter.save();
        // Whatever hangs over the paper's edge is cut off. Intersecting keeps a clip that is
        // already set on the painter.
        painter.setClipRect(toQRect(paper), Qt::IntersectClip);
        // Images are top-down: drawn un-flipped into the picture rectangle.
        painter.translate(picture.minX(), picture.maxY());
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, picture.width, picture.height), preview.pixels);
        painter.restore();
    }

    // Inches to view points: 0.25 inch at scale 1 gives 18. A zero or negative setting means no
    // border.
    const double border = layout.borderInches > 0 ? layout.borderInches * 72 * s : 0;
    const MarginInsets& m = image.margins;
    // Margins grow from the picture, not from the border. The bottom inset moves the origin
    // because y is the lower edge.
    const RectD margin{picture.minX() - m.left * s, picture.minY() - m.bottom * s,
                       picture.width + (m.left + m.right) * s, picture.height + (m.top + m.bottom) * s};
    if (entry && (layout.borderInches > 0 || layout.showProfileLabels || image.chartCaption)) {
        painter.save();
        painter.setClipRect(toQRect(paper), Qt::IntersectClip);
        if (layout.borderInches > 0) {
            painter.setPen(pen(Qt::black, border));
            painter.setBrush(Qt::NoBrush);
            // A pen straddles its path, so the path runs half a border outside. With a border of
            // 18 it lies 9 out and the ink covers 0 to 18, leaving the picture uncovered.
            painter.drawRect(toQRect(inset(picture, -border / 2, -border / 2)));
        }
        if (layout.showProfileLabels) drawProfileLabel(painter, image, picture, border, s);
        if (image.chartCaption) drawChartCaption(painter, image, picture, margin, s);
        painter.restore();
    }

    if (showClippingWarning_) {
        const RectD onPaper = intersection(picture, paper);
        const RectD printable = intersection(onPaper, apply(transform, layout.imageableBounds));
        // Nothing is tinted when the part on the paper is fully printable. With odd-even filling
        // the inner rectangle becomes a hole, so only the strip between the printable and paper
        // edges turns red; with no printable part the whole piece does.
        if (!isEmpty(onPaper) && printable != onPaper) {
            QPainterPath region;
            region.setFillRule(Qt::OddEvenFill);
            region.addRect(toQRect(onPaper));
            if (!isEmpty(printable)) region.addRect(toQRect(printable));
            painter.fillPath(region, withAlpha(systemRed(), 0.3));
        }
    }

    if (entry && image.markStyle != TrimMarkStyle::none) {
        // The floor of 0.5 keeps marks visible when zoomed out. A line mark at scale 1 would be
        // 0.25 wide and is raised to 0.5, while at scale 4 it reaches 1 by itself.
        const double width =
            image.markStyle == TrimMarkStyle::crosshair ? std::max(0.5, 0.75 * s) : std::max(0.5, 0.25 * s);
        painter.save();
        painter.setClipRect(toQRect(paper), Qt::IntersectClip);
        painter.setPen(pen(Qt::black, width));
        for (const auto& segment : segments(image.markStyle, margin, s, 0)) {
            painter.drawLine(QPointF(segment.start.x, segment.start.y), QPointF(segment.end.x, segment.end.y));
        }
        painter.restore();
    }

    if (selectedIDs_.count(image.id)) {
        const QColor accent = colors.color(QPalette::Highlight);
        const bool isAnchor = anchorID_ == image.id;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(isAnchor ? pen(accent, 1.5) : pen(withAlpha(accent, 0.6), 1));
        painter.drawRect(toQRect(frame));
        // Handles appear only when the anchor is the whole selection. With several images
        // selected, the anchor is told apart by its heavier, opaque outline alone.
        if (isAnchor && selectedIDs_.size() == 1) {
            painter.setPen(pen(accent, 1));
            painter.setBrush(Qt::white);
            for (const auto& [corner, handle] : handleRects(frame)) painter.drawRect(toQRect(handle));
            painter.setBrush(Qt::NoBrush);
        }
        if (entry && (m.top != 0 || m.left != 0 || m.bottom != 0 || m.right != 0)) {
            painter.setPen(dashedPen(withAlpha(accent, 0.7), 3, 3));
            painter.drawRect(toQRect(margin));
        }
    }
}

void SheetView::drawProfileLabel(QPainter& painter, const PlacedImage& image, const RectD& picture, double border,
                                 double s) {
    // The font has to be set before the metrics are taken, because both the cutting and the
    // placing of the text depend on the painter's current font.
    painter.setFont(viewFont(std::max(5.0, 7 * s)));
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(painter.font());
    // Cut to its picture's side, as the print cuts it, so it never runs along the next tile.
    const QString text =
        toQString(elidedToWidth(profileLabelText(image, document_, printConditionsLabel_),
                                profileLabelRoom(image, picture, border), [&](std::string_view t) {
                                    return metrics.horizontalAdvance(QString::fromUtf8(t.data(), qsizetype(t.size())));
                                }));
    if (text.isEmpty()) return;
    const double textWidth = metrics.horizontalAdvance(text);
    const double textHeight = metrics.height();

    PointD anchor;
    double angle = 0;
    double sideMargin = 0;
    const MarginInsets& m = image.margins;
    // The label follows the picture's own bottom edge as it turns. Each case picks the corner
    // where the text starts, its reading angle and the margin on that side. One turn starts at the
    // top left and reads downward along the left edge, since -90 is clockwise in y-up space.
    switch (image.quarterTurns()) {
    case 0: anchor = {picture.minX(), picture.minY()}, angle = 0, sideMargin = m.bottom; break;
    case 1: anchor = {picture.minX(), picture.maxY()}, angle = -90, sideMargin = m.left; break;
    case 2: anchor = {picture.maxX(), picture.maxY()}, angle = 180, sideMargin = m.top; break;
    default: anchor = {picture.maxX(), picture.minY()}, angle = 90, sideMargin = m.right; break;
    }
    const double gap = image.markStyle == TrimMarkStyle::crosshair ? 11 : 4;
    const double x = -border;
    // In the label's rotated space "below the edge" is negative y. Border and margin overlap, so
    // the larger counts, not their sum. With border 18, margin 10, gap 4, scale 1 and text 12
    // high, y is -34 and the text's top is at -22.
    const double y = -(std::max(border, sideMargin * s) + gap * s + textHeight);

    painter.save();
    if (showsMirrored(image)) {
        // Reflected about the vertical line through the label's own centre.
        const double radians = angle * M_PI / 180;
        const double cx = textWidth / 2 - border, cy = y + textHeight / 2;
        // The x of the label's centre after rotation about the anchor. The mirror is set before
        // the anchor's translate and rotate, so it acts on the text already in place: with a
        // centre at 100, a point at 80 lands on 120.
        const double centreX = anchor.x + cx * std::cos(radians) - cy * std::sin(radians);
        painter.translate(centreX, 0);
        painter.scale(-1, 1);
        painter.translate(-centreX, 0);
    }
    painter.translate(anchor.x, anchor.y);
    painter.rotate(angle);
    drawText(painter, {x, y}, text);
    painter.restore();
}

void SheetView::drawChartCaption(QPainter& painter, const PlacedImage& image, const RectD& picture, const RectD& margin,
                                 double s) {
    const std::vector<std::string> lines = image.chartCaption->lines(std::chrono::system_clock::now());
    if (lines.empty()) return;
    const double c = image.markStyle == TrimMarkStyle::crosshair ? 11 : 6;
    // Starts from the lower of the two edges, so a negative bottom margin can't pull the caption
    // into the picture.
    double y = std::min(margin.minY(), picture.minY()) - c * s;
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        painter.setFont(viewFont(std::max(4.0, (i == 0 ? 11 : 8) * s), QFont::Thin));
        // Moves down before drawing, as drawText takes the lower-left corner. Without margins at
        // scale 1, the first line sits 6 + 13 = 19 below the picture and the second 32.
        y -= 13 * s;
        drawText(painter, {picture.minX(), y}, toQString(lines[i]));
    }
}

void SheetView::drawRegistrationMarks(QPainter& painter, const AffineD& transform) {
    const SheetLayout& layout = document_.layout;
    const double s = viewScale();
    QPainterPath path;
    for (const auto& image : document_.images) {
        const auto entry = decodedEntry(image);
        // Without a decoded size the fitted picture is unknown, so such an image gets no crosses.
        if (!entry) continue;
        const SizeD size = turnedSize(entry->pixelSize.width, entry->pixelSize.height, image.quarterTurns());
        RectD r = aspectFit(size, apply(transform, image.frame));
        if (layout.borderInches > 0) {
            const double b = layout.borderInches * 72 * s;
            r = inset(r, -b, -b);
        }
        // Crosses sit 18 points diagonally out from the picture or its border, with arms of 9. For
        // a corner at 100, 100 without border at scale 1, the centre is 82, 82 and the arms run
        // from 73 to 91.
        const double o = 18 * s, a = 9 * s;
        for (const PointD p : {PointD{r.minX() - o, r.minY() - o}, PointD{r.maxX() + o, r.minY() - o},
                               PointD{r.minX() - o, r.maxY() + o}, PointD{r.maxX() + o, r.maxY() + o}}) {
            path.moveTo(p.x - a, p.y);
            path.lineTo(p.x + a, p.y);
            path.moveTo(p.x, p.y - a);
            path.lineTo(p.x, p.y + a);
        }
    }
    painter.strokePath(path, pen(Qt::black, std::max(0.5, 0.75 * s)));
}

void SheetView::drawMarquee(QPainter& painter, const RectD& rect) {
    const QColor accent = palette().color(QPalette::Highlight);
    // Pulling the edges in by half a point keeps the one-wide outline inside the marquee and, on
    // whole coordinates, on pixel centres, so it stays crisp.
    const QRectF r = toQRect(inset(rect, 0.5, 0.5));
    painter.fillRect(r, withAlpha(accent, 0.15));
    painter.setPen(pen(withAlpha(accent, 0.9), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
}

}  // namespace palomir
