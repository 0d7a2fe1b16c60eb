#pragma once

#include "platform/printing/print_view.h"

namespace palomir {

// Draws the image into `rect` in horizontal bands of at most `bandRows` rows, stacked from
// the top of the rectangle, so no consumer has to take a whole sheet at once. A small
// image is one draw. Nothing is drawn without a context.
void drawImageInBands(const PrintImage& image, PrintGraphicsContext* context, int bandRows, PrintTicket::Rect rect);

}  // namespace palomir
