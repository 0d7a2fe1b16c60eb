#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/float3.h"
#include "platform/foundation/json_fwd.h"

namespace palomir {

// The colour value the whole system passes around.
struct CIELab {
    double L = 0;
    double a = 0;
    double b = 0;

    constexpr CIELab() = default;
    constexpr CIELab(double L_, double a_, double b_) : L(L_), a(a_), b(b_) {}
    constexpr explicit CIELab(double L_) : L(L_) {}
    constexpr explicit CIELab(const float3& v) : L(v.x), a(v.y), b(v.z) {}

    // Equality is memberwise; the ordering looks at lightness only, so two colours of
    // equal L* are neither less nor greater than each other yet not equal. There is
    // deliberately no operator<=>: never key an ordered container on CIELab.
    friend constexpr bool operator==(const CIELab& l, const CIELab& r) {
        return l.L == r.L && l.a == r.a && l.b == r.b;
    }
    friend constexpr bool operator!=(const CIELab& l, const CIELab& r) { return !(l == r); }
    friend constexpr bool operator<(const CIELab& l, const CIELab& r) { return l.L < r.L; }
    friend constexpr bool operator<=(const CIELab& l, const CIELab& r) { return l.L <= r.L; }
    friend constexpr bool operator>(const CIELab& l, const CIELab& r) { return l.L > r.L; }
    friend constexpr bool operator>=(const CIELab& l, const CIELab& r) { return l.L >= r.L; }

    // "L*: 50.00 a*: -1.50 b*: +2.00", whatever the user's locale.
    std::string description() const;

    // {"L": .., "a": .., "b": ..} in that key order. Writing a non-finite value is
    // refused later by JsonWriter.
    Json toJson() const;
    // Needs all three keys, each a JSON number; other keys are ignored. Throws
    // DecodingError with codingPath extended by the offending key. Defined for
    // nlohmann::json and nlohmann::ordered_json.
    template <class BasicJson>
    static CIELab fromJson(const BasicJson& json, std::string_view codingPath = {});
};

// Tristimulus values on the 0...100 scale (the reference white has y = 100).
struct CIEXYZ {
    double x = 0;
    double y = 0;
    double z = 0;
    friend constexpr bool operator==(const CIEXYZ&, const CIEXYZ&) = default;
};

// A Lab value at a position on a graph's horizontal axis.
struct CIELabXvaluePair {
    double x = 0;
    CIELab y;
    friend constexpr bool operator==(const CIELabXvaluePair& l, const CIELabXvaluePair& r) {
        return l.x == r.x && l.y == r.y;
    }
};

// A colour with alpha, channels nominally 0...1.
struct ARGB_f {
    double a = 0;
    double r = 0;
    double g = 0;
    double b = 0;
    friend constexpr bool operator==(const ARGB_f&, const ARGB_f&) = default;
};

// "[L*: .. a*: .. b*: .., L*: ...]" for logs.
std::string description(const std::vector<CIELab>& values);
std::ostream& operator<<(std::ostream& out, const CIELab& value);

// nlohmann's hooks, so json.get<CIELab>() and Json(lab) work too.
template <class BasicJson>
void to_json(BasicJson& json, const CIELab& value) {
    json = BasicJson::object();
    json["L"] = value.L;
    json["a"] = value.a;
    json["b"] = value.b;
}
template <class BasicJson>
void from_json(const BasicJson& json, CIELab& value) {
    value = CIELab::fromJson(json);
}

}  // namespace palomir
