#pragma once

#include <QtCore/QRectF>

#include "preview/ql_lab_scatter.h"

class QPainter;

namespace palomir {

// Draws the Lab scatter scene as seen by `camera` into `viewport`: shaded discs for the
// spheres, segmented strokes for the axes, far to near.
void paintLabScatter(QPainter& painter, const QRectF& viewport, const QLLabScatterScene& scene, const QLCamera& camera);

}  // namespace palomir
