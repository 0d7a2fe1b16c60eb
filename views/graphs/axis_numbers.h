#pragma once

#include <QFont>
#include <QSizeF>

class QPainter;

namespace palomir {

// Numbers of a 0...100 scale on both axes of a graph whose plot fills its view, drawn
// inside the plot along its bottom and left edges at `steps` even steps, so they take no
// room from the curve: x numbers above the bottom edge, y numbers right of the left edge,
// one 0 in the corner. In widget coordinates (y down), in graphLabelFont(), grey.
void drawInsideAxisNumbers(QPainter& painter, QSizeF size, int steps);

}  // namespace palomir
