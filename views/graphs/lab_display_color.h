#pragma once

#include <QColor>

#include "core/colour/cielab.h"

namespace palomir {

// The sRGB rendering of a Lab value that the strips, patch grid and Lab graphs paint.
// Components outside 0...1 are clamped (NaN gives 0): Qt would otherwise keep an
// extended-range colour that paints differently from a clamped one.
QColor labDisplayColor(const CIELab& lab, double alpha);

}  // namespace palomir
