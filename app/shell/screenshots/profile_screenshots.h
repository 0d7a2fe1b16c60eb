#pragma once

#include <memory>

class QObject;

namespace palomir {

// The profile manager over a four-component toning profile (neutral, cool, warm and sepia
// components of the eight-channel fixture curve, each with its measured ramp), the warm
// component selected.
std::unique_ptr<QObject> profileManagerWindow();
// The "Ink Component" sheet editing that warm component.
std::unique_ptr<QObject> inkComponentSheet();
// The KCMY profile manager over black, cyan, magenta and yellow components of that curve,
// C, M, Y, LC and LM given their roles and the chart encoded.
std::unique_ptr<QObject> kcmyProfileManagerWindow();
// The component curve editor on a two-component profile of that curve, the warm component
// boosted and graphed with its curves as opened and the total ink.
std::unique_ptr<QObject> componentCurveEditorWindow();

// The save panel of the component curve editor's edited profile.
std::unique_ptr<QObject> componentCurveSavePanel();

}  // namespace palomir
