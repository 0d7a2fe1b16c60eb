#pragma once

// What the print layout's eight size and position fields show for a selection, without
// widgets: the measures, and the text or placeholder of one field.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/double_geometry.h"

namespace palomir {

// One selected image as the fields measure it; pixel size and stated resolution come from
// the source cache and are absent while the image is not decoded.
struct MeasuredImage {
    RectD frame;
    int quarterTurns = 0;
    std::optional<std::pair<double, double>> pixelSize;  // upright
    std::optional<std::pair<double, double>> sourceDPI;
};

// The picture as fitted and centred in its tile; the tile itself without a usable pixel size.
RectD shownRect(const MeasuredImage& image);

// Values in the shown unit, one per selected image in sheet order. `ppi` and `scale` are
// absent when some image gave none.
struct SelectionMeasures {
    std::vector<double> width, height, left, right, top, bottom;
    std::optional<std::vector<double>> ppi, scale;
};

// `unitLength`: points per shown unit (72 for inches, 72 / 2.54 for centimetres).
SelectionMeasures selectionMeasures(const std::vector<MeasuredImage>& images, SizeD paperSize, double unitLength,
                                    double assumedSourcePPI);

// One field's content: a text, or an empty text with the placeholder shown.
struct FieldContent {
    std::string text;
    bool showsPlaceholder = false;
    friend bool operator==(const FieldContent&, const FieldContent&) = default;
};

// The first value with `decimals` decimals when all lie within 0.0005 of it; the placeholder
// when they differ; empty for no values.
FieldContent fieldContent(const std::vector<double>& values, int decimals);
// The same with three significant digits ("%.3g").
FieldContent marginFieldContent(const std::vector<double>& values);

}  // namespace palomir
