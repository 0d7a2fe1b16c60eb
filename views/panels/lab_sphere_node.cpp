/*
 * Turns a Lab value into a sphere node; the CIELab overload forwards to the array one, so position
 * and colour are computed in one place.
 */
#include "views/panels/lab_sphere_node.h"

#include "core/colour/colour_conversions.h"
#include "predictor/engine/kcmy_simd_lab.h"

namespace palomir {

std::shared_ptr<SceneNode> makeLabNode(const std::vector<double>& lab) {
    // Checked first, because the position below reads indices 0 to 2.
    if (lab.size() < 3) return nullptr;
    const auto xyz = labArrayToXYZ(lab);
    const auto rgb = xyzToSRGB(xyz[0], xyz[1], xyz[2]);
    auto node = std::make_shared<SceneNode>();
    node->setPosition({lab[1] / 100, lab[0] / 100 - 0.5, -lab[2] / 100});
    node->setSphere(SceneSphere{0.01, {rgb[0], rgb[1], rgb[2], 1}});
    node->setCastsShadow(true);
    return node;
}

std::shared_ptr<SceneNode> makeLabNode(const CIELab& lab) {
    return makeLabNode(std::vector<double>{lab.L, lab.a, lab.b});
}

}  // namespace palomir
