#pragma once

#include <memory>

class QObject;

namespace palomir {

// The quad curve blending window with the warm eight-channel component as curve 1 and the
// eight-channel fixture .quad as curve 2, whose blend curve rises from paper to shadow.
std::unique_ptr<QObject> quadCurveBlendingWindow();

}  // namespace palomir
