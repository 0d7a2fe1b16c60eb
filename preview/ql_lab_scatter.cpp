/*
 * Builds a plain-data 3D scene from Lab samples and provides an orbiting camera that projects
 * scene points to the screen. makeLabScatterScene maps samples through scenePosition, thins large
 * sets with scatterStep and puts the spheres in one container node. QLCamera holds only two angles
 * and a distance, starts from the same position as the scene's camera node, and changes no scene
 * data when it moves.
 */
#include "preview/ql_lab_scatter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace palomir {

QLVec3 operator+(QLVec3 a, QLVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
QLVec3 operator-(QLVec3 a, QLVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
QLVec3 operator*(QLVec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(QLVec3 a, QLVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
QLVec3 cross(QLVec3 a, QLVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
QLVec3 normalized(QLVec3 v) {
    const double len = std::sqrt(dot(v, v));
    // A zero vector is returned unchanged, which avoids a division by zero.
    return len > 0 ? v * (1 / len) : v;
}

namespace {

// System grey (#8E8E93).
const QLColor systemGrey{0x8E / 255.0, 0x8E / 255.0, 0x93 / 255.0, 1};

QLSceneNode node(QLSceneNode::Kind kind, std::string name = {}) {
    QLSceneNode n;
    n.kind = kind;
    n.name = std::move(name);
    return n;
}

constexpr QLVec3 initialCamera{0.7, 0.35, 1.7};

}  // namespace

// Needs a scene that holds a container node, as one from makeLabScatterScene does, because the
// search result is dereferenced directly.
const QLSceneNode& QLLabScatterScene::samples() const {
    return *std::find_if(nodes.begin(), nodes.end(),
                         [](const QLSceneNode& n) { return n.kind == QLSceneNode::Kind::container; });
}

QLVec3 scenePosition(const QLLab& lab) { return {lab.a / 100, lab.L / 100 - 0.5, -lab.b / 100}; }

// The step must never be 0, or the sampling loop would not advance. Integer division keeps it at 1
// up to 2999 samples; 3000 gives 2 and so 1500 spheres.
std::size_t scatterStep(std::size_t n) { return n < 1500 ? 1 : n / 1500; }

QLLabScatterScene makeLabScatterScene(const std::vector<QLLab>& labs) {
    using K = QLSceneNode::Kind;
    QLLabScatterScene scene;
    QLSceneNode lAxis = node(K::cylinder);
    lAxis.radius = 0.0025;
    lAxis.height = 1;
    lAxis.diffuse = systemGrey;
    scene.nodes.push_back(lAxis);

    QLSceneNode white = node(K::sphere);
    white.radius = scatterMarkerRadius;
    white.position = {0, 0.5, 0};
    white.diffuse = labToSRGBColor(100, 0, 0, 1);
    scene.nodes.push_back(white);
    // Copies the white marker to keep its radius; only position and colour differ. The markers sit
    // at the two ends of the L axis, which has height 1 and is centred on the origin.
    QLSceneNode black = white;
    black.position = {0, -0.5, 0};
    black.diffuse = labToSRGBColor(0, 0, 0, 1);
    scene.nodes.push_back(black);

    const auto faintAxis = [&](const char* name, QLVec3 euler) {
        QLSceneNode axis = node(K::cylinder, name);
        axis.radius = 0.0015;
        axis.height = 2;
        axis.eulerAngles = euler;
        axis.opacity = 0.35;
        axis.diffuse = systemGrey;
        return axis;
    };
    // An unrotated cylinder stands along y like the L axis, so a quarter turn about z lays this
    // one along x, and one about x lays the next along z. Height 2 covers a and b from -100 to
    // 100.
    scene.nodes.push_back(faintAxis("a", {0, 0, std::numbers::pi / 2}));
    scene.nodes.push_back(faintAxis("b", {std::numbers::pi / 2, 0, 0}));

    QLSceneNode container = node(K::container);
    const std::size_t step = scatterStep(labs.size());
    // The extra one covers a last partial step: 3001 samples at step 2 give 1501 spheres, which is
    // 3001 / 2 + 1.
    container.children.reserve(labs.size() / step + 1);
    for (std::size_t i = 0; i < labs.size(); i += step) {
        QLSceneNode sample = node(K::sphere);
        sample.radius = scatterSampleRadius;
        sample.position = scenePosition(labs[i]);
        sample.diffuse = labToSRGBColor(labs[i], 1);
        container.children.push_back(std::move(sample));
    }
    scene.nodes.push_back(std::move(container));

    QLSceneNode camera = node(K::camera);
    camera.position = initialCamera;
    scene.nodes.push_back(camera);
    QLSceneNode ambient = node(K::ambientLight);
    ambient.intensity = 500;
    scene.nodes.push_back(ambient);
    QLSceneNode directional = node(K::directionalLight);
    directional.intensity = 700;
    directional.position = {1, 1, 2};
    scene.nodes.push_back(directional);
    return scene;
}

// Recovers the angles and distance that make position() return initialCamera again.
QLCamera::QLCamera()
    : azimuth_(std::atan2(initialCamera.x, initialCamera.z)),
      elevation_(std::asin(initialCamera.y / std::sqrt(dot(initialCamera, initialCamera)))),
      distance_(std::sqrt(dot(initialCamera, initialCamera))) {}

QLVec3 QLCamera::position() const {
    const double horizontal = distance_ * std::cos(elevation_);
    return {horizontal * std::sin(azimuth_), distance_ * std::sin(elevation_), horizontal * std::cos(azimuth_)};
}

std::optional<QLCamera::Projection> QLCamera::project(QLVec3 p, double width, double height) const {
    const QLVec3 c = position();
    const QLVec3 f = normalized(QLVec3{} - c);
    // The right vector would vanish if the view direction were vertical. The elevation limit in
    // orbit() prevents that, as 1.5 is below pi / 2.
    const QLVec3 r = normalized(cross(f, {0, 1, 0}));
    const QLVec3 u = cross(r, f);
    const QLVec3 d = p - c;
    const double zc = dot(d, f);
    // Written as a negation so that a NaN depth is rejected too.
    if (!(zc >= 0.05)) return std::nullopt;
    // Half of the 60 degree field of view is pi / 6. A height of 300 gives 150 / tan(30 degrees),
    // about 259.8 pixels.
    const double focal = (height / 2) / std::tan(std::numbers::pi / 6);
    Projection out;
    out.depth = zc;
    out.focal = focal;
    out.x = width / 2 + focal * dot(d, r) / zc;
    // Subtracted because y grows downwards on the screen but upwards in the scene.
    out.y = height / 2 - focal * dot(d, u) / zc;
    return out;
}

void QLCamera::orbit(double dx, double dy) {
    azimuth_ -= 0.01 * dx;
    elevation_ = std::clamp(elevation_ + 0.01 * dy, -1.5, 1.5);
}

// Each positive notch shortens the distance by a tenth. The lower limit of 0.5 keeps the origin
// well beyond the 0.05 cut-off in project().
void QLCamera::zoom(double notches) { distance_ = std::clamp(distance_ * std::pow(0.9, notches), 0.5, 10.0); }

}  // namespace palomir
