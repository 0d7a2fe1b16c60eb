#pragma once

namespace palomir {

// The three-lane vector of the single-precision colour family (L*, a*, b* or X, Y, Z
// or R, G, B). No fourth lane: nothing here ever reads or writes one.
struct float3 {
    float x = 0, y = 0, z = 0;

    constexpr float& operator[](int lane) { return lane == 0 ? x : (lane == 1 ? y : z); }
    constexpr float operator[](int lane) const { return lane == 0 ? x : (lane == 1 ? y : z); }
    friend constexpr bool operator==(const float3&, const float3&) = default;
};

}  // namespace palomir
