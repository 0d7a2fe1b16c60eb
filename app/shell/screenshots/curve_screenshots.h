#pragma once

#include <memory>

class QObject;

namespace palomir {

// The quad curve blending window with the warm eight-channel component as curve 1 and the
// eight-channel fixture .quad as curve 2, whose blend curve rises from paper to shadow.
std::unique_ptr<QObject> quadCurveBlendingWindow();

// The custom curve creation window after loading a chart of grey, cyan, magenta and yellow
// wedges measured by Argyll's fakeread, with a lower limit on cyan.
std::unique_ptr<QObject> customCurveCreationWindow();

// The four-ink toning blend window after a prediction on the Carbon, Cool, Selenium and
// Warm fixture profile towards a warm grey wedge measured by fakeread.
std::unique_ptr<QObject> toningBlendWindow();

}  // namespace palomir
