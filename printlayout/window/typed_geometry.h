#pragma once

// What a value typed into one of the print layout's position, size, scale, resolution or
// margin fields does to an image, without widgets. Frames are in sheet points (origin at the
// paper's lower left, y upward); `unitLength` is points per shown unit (72 for inches,
// 72 / 2.54 for centimetres).

#include <optional>
#include <string_view>

#include "imaging/source_image_cache.h"
#include "platform/graphics/double_geometry.h"
#include "sheet/sheet_document.h"

namespace palomir {

enum class TypedField { left, right, top, bottom, width, height, scale, ppi };

// The smallest side a size field can give an image.
inline constexpr double minTileSidePoints = 24;
// The resolution of a source that states none.
inline constexpr double fallbackSourcePPI = 360;
// Beyond this a frame or margin is refused: the renderer's pixel arithmetic and the job
// record's JSON have no room for it (the ticket's own limit on a paper side).
inline constexpr double maxTypedPoints = 1e6;

// The number a field holds: its leading number after blanks are trimmed, 0 when it starts
// with none. None for a blank field and for "inf", "nan" or an overflow, which change nothing.
std::optional<double> typedFieldNumber(std::string_view text);

// The new frame for `image` when `field` is set to `v`; none when the field does not apply
// (scale and resolution need the decoded pixel size in `entry` and a positive value) or
// when the result is not finite or larger than maxTypedPoints, and the image stays as it was.
// Size fields keep the top-left corner of the shown picture and never go below
// minTileSidePoints; a moved image's frame becomes its shown picture.
std::optional<RectD> typedFrame(TypedField field, double v, double unitLength, const PlacedImage& image,
                                const std::optional<SourceImageCache::Entry>& entry, SizeD paper);

// A typed margin in points; none when not finite or larger than maxTypedPoints.
std::optional<double> typedMarginPoints(double v, double unitLength);

}  // namespace palomir
