#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "preview/ql_colour.h"

namespace palomir {

struct QLVec3 {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const QLVec3&, const QLVec3&) = default;
};

QLVec3 operator+(QLVec3 a, QLVec3 b);
QLVec3 operator-(QLVec3 a, QLVec3 b);
QLVec3 operator*(QLVec3 a, double s);
double dot(QLVec3 a, QLVec3 b);
QLVec3 cross(QLVec3 a, QLVec3 b);
QLVec3 normalized(QLVec3 v);

// One node of the Lab scatter scene, as plain data (y up).
struct QLSceneNode {
    enum class Kind { cylinder, sphere, container, camera, ambientLight, directionalLight };
    Kind kind = Kind::container;
    std::string name;
    double radius = 0;
    double height = 0;
    QLVec3 position;
    QLVec3 eulerAngles;
    double opacity = 1;
    QLColor diffuse;
    double intensity = 0;  // lights
    std::vector<QLSceneNode> children;
};

struct QLLabScatterScene {
    std::vector<QLSceneNode> nodes;      // children of the root, in the order they are added
    const QLSceneNode& samples() const;  // the sample container
};

// Scene position of a Lab value: a/100, L/100 - 0.5, -b/100.
QLVec3 scenePosition(const QLLab& lab);
// Every step-th sample, step 1 below 1500 samples and n / 1500 above.
std::size_t scatterStep(std::size_t sampleCount);
QLLabScatterScene makeLabScatterScene(const std::vector<QLLab>& labs);

inline constexpr double scatterSampleRadius = 0.012;
inline constexpr double scatterMarkerRadius = 0.018;

// An orbiting camera looking at the origin, with a 60 degree vertical field of view.
class QLCamera {
public:
    QLCamera();

    struct Projection {
        double x = 0;
        double y = 0;
        double depth = 0;  // distance along the view direction
        double focal = 0;  // pixels per unit at depth 1
    };

    QLVec3 position() const;
    double azimuth() const { return azimuth_; }
    double elevation() const { return elevation_; }
    double distance() const { return distance_; }

    // Nothing closer than 0.05 to the camera plane projects.
    std::optional<Projection> project(QLVec3 p, double width, double height) const;
    void orbit(double dx, double dy);
    void zoom(double notches);

private:
    double azimuth_;
    double elevation_;
    double distance_;
};

}  // namespace palomir
