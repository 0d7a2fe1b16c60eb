/*
 * Computes the default ramp sets once, on first use, and hands out a shared reference. A set holds
 * eight channels of 256 values, indexed by the enum below; channels a colour does not use stay at
 * zero. The curves come from three shape functions, sampled at 0 to 255 through build().
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "profiles/documents/v3_kcmy_profile.h"

namespace palomir {

// These ramps are our own defaults, used for a colour the profile has no component for.
// They are drawn from three smooth shapes chosen to match the characteristic points of the
// ramps printed on existing charts (where each ink starts, peaks and ends).

namespace {

using Channel = std::vector<double>;
constexpr double halfPi = std::numbers::pi / 2;
enum Index { kK = 0, kC = 1, kM = 2, kY = 3, kLC = 4, kLM = 5, kLK = 6, kLLK = 7 };

template <class Shape>
Channel build(Shape shape) {
    Channel out(256);
    // Rounding removes the tiny residue that sin and cos leave where a shape should reach its end
    // value.
    for (int i = 0; i < 256; ++i) out[i] = std::clamp(std::round(shape(static_cast<double>(i))), 0.0, 65535.0);
    return out;
}

// Zero up to z, then a power curve that reaches end at 255. rise(104, 52096, 2) gives 13197 at
// 180, from (76 / 151) squared times 52096. The test for z also keeps a negative base out of
// pow().
Channel rise(double z, double end, double power) {
    return build([=](double i) { return i <= z ? 0.0 : end * std::pow((i - z) / (255 - z), power); });
}

double squared(double v) { return v * v; }

// Climbs from 0 to peak at q, then falls to end at 255; both halves give peak at q, so they join
// without a jump. q must be above 0 because it divides. hump(222, 39002, 5944) is 19501 at 111.
Channel hump(double q, double peak, double end) {
    return build([=](double i) {
        if (i <= q) return peak * squared(std::sin(halfPi * i / q));
        return end + (peak - end) * squared(std::cos(halfPi * (i - q) / (255 - q)));
    });
}

// Climbs like hump(), but falls to 0 at zeroFrom and stays there.
Channel fade(double q, double peak, double zeroFrom) {
    return build([=](double i) {
        if (i <= q) return peak * squared(std::sin(halfPi * i / q));
        if (i < zeroFrom) return peak * squared(std::cos(halfPi * (i - q) / (zeroFrom - q)));
        return 0.0;
    });
}

v3KCMYProfile::RampSet emptySet() { return v3KCMYProfile::RampSet(8, Channel(256, 0.0)); }

v3KCMYProfile::DefaultRampSets makeDefaults() {
    v3KCMYProfile::DefaultRampSets d;
    const Channel lk = hump(222, 39002, 5944);
    const Channel llk = fade(147, 34018, 252);
    auto gray = [&](double z, double end) {
        auto set = emptySet();
        set[kK] = rise(z, end, 2);
        set[kLK] = lk;
        set[kLLK] = llk;
        return set;
    };
    d.K = gray(104, 52096);
    d.kC = gray(122, 52611);
    d.kC[kC] = rise(0, 10042, 1.5);
    d.kC[kLC] = hump(188, 11010, 2000);
    d.kM = gray(98, 52006);
    d.kM[kM] = rise(0, 8719, 1.5);
    d.kM[kLM] = hump(172, 9754, 1800);
    d.kY = gray(99, 52092);
    d.kY[kY] = rise(0, 31945, 1.5);
    d.C = emptySet();
    d.C[kC] = rise(0, 28695, 1.5);
    d.C[kLC] = hump(212, 32328, 4185);
    d.M = emptySet();
    d.M[kM] = rise(152, 32386, 2);
    d.M[kLM] = hump(183, 32904, 4500);
    d.Y = emptySet();
    d.Y[kY] = rise(0, 32558, 1.5);
    return d;
}

}  // namespace

const v3KCMYProfile::DefaultRampSets& v3KCMYProfile::defaultRampSets() {
    static const DefaultRampSets sets = makeDefaults();
    return sets;
}

}  // namespace palomir
