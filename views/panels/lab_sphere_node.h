#pragma once

#include <memory>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/ui/point_scene.h"

namespace palomir {

// The one sphere every 3-D Lab view draws for a Lab value: at (a/100, L/100 − 0.5, −b/100),
// so L* 0...100 spans y −0.5...0.5 and a*, b* of ±100 reach ±1; radius 0.01; coloured by
// the value's sRGB rendering, kept unclamped (the view clamps when it draws).
std::shared_ptr<SceneNode> makeLabNode(const CIELab& lab);
// [L, a, b]; none for fewer than three values.
std::shared_ptr<SceneNode> makeLabNode(const std::vector<double>& lab);

}  // namespace palomir
