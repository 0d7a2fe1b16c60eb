#pragma once

#include <QtCore/QRectF>

#include "preview/ql_views.h"

class QPainter;

namespace palomir {

struct QLPaintOptions {
    // In thumbnails lines must survive the down-scaling: series pens are kept at least this
    // wide and outlines at least `minOutlineDevicePixels`, both in device pixels.
    double minSeriesDevicePixels = 0;
    double minOutlineDevicePixels = 0;
};

inline constexpr std::size_t maximumDrawnSeries = 64;
// Texts are cut to this many code points before they are measured and elided.
inline constexpr std::size_t maximumLabelCodePoints = 1000;

// The graph's plot rectangle P in Qt coordinates.
QRectF plotRect(const QRectF& bounds);

void paint(QPainter& painter, const QRectF& bounds, const QLColorRampView& view, const QLPaintOptions& options = {});
void paint(QPainter& painter, const QRectF& bounds, const QLCurveGraphView& view, const QLPaintOptions& options = {});

// The painter's device pixels per logical unit.
double deviceScale(const QPainter& painter);

}  // namespace palomir
