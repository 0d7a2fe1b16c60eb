#pragma once

#include <memory>

class QObject;

namespace palomir {

// The linearization window after an identity 8-ink quad and fakeread's readings of its K
// ramp came in and every build ran; and the manual correction-curve editor with a
// five-point curve.
std::unique_ptr<QObject> linearizationWindow();
std::unique_ptr<QObject> manualCurveEditorWindow();

}  // namespace palomir
