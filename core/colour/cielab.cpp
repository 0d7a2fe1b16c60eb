#include "core/colour/cielab.h"

#include "platform/foundation/numbers.h"

namespace palomir {

namespace {
std::string signedFixed(double v) {
    std::string text = formatFixed(v, 2);
    if (text.empty() || text[0] != '-') text.insert(text.begin(), '+');
    return text;
}
}  // namespace

std::string CIELab::description() const {
    return "L*: " + formatFixed(L, 2) + " a*: " + signedFixed(a) + " b*: " + signedFixed(b);
}

Json CIELab::toJson() const {
    Json json;
    to_json(json, *this);
    return json;
}

std::string description(const std::vector<CIELab>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) text += ", ";
        text += values[i].description();
    }
    text += "]";
    return text;
}

std::ostream& operator<<(std::ostream& out, const CIELab& value) { return out << value.description(); }

}  // namespace palomir
