#pragma once

#include <QImage>

namespace palomir {

class Image;

// The display image of a decoded preview. The QImage shares the pixels of the rendered
// bitmap, which lives as long as the last copy of the QImage. Grey previews stay one
// channel; images with alpha come out premultiplied.
QImage toQImage(const Image& preview);

}  // namespace palomir
