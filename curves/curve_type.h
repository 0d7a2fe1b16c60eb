#pragma once

namespace palomir {

// The role an ink channel plays in a custom curve. A SharedGrayInk channel is one object
// held by both gray groups.
enum class CurveType { GrayCurve1, GrayCurve2, TonerCurve1, TonerCurve2, TonerCurve3, SharedGrayInk, NotUsed };

}  // namespace palomir
