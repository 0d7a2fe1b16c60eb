/*
 * Turns Lab colours into text and JSON, and JSON back into colours. The list form and the stream
 * operator both build on the member description(), so a change to its format reaches them too.
 * Reading stops at the first fault and throws with the path to it.
 */
#include "core/colour/cielab.h"

#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"

#include "platform/foundation/numbers.h"

namespace palomir {

namespace {
std::string signedFixed(double v) {
    std::string text = formatFixed(v, 2);
    // Goes by the text, not by v, so the sign always agrees with what formatFixed wrote.
    if (text.empty() || text[0] != '-') text.insert(text.begin(), '+');
    return text;
}
}  // namespace

std::string CIELab::description() const {
    return "L*: " + formatFixed(L, 2) + " a*: " + signedFixed(a) + " b*: " + signedFixed(b);
}

template <class BasicJson>
CIELab CIELab::fromJson(const BasicJson& json, std::string_view codingPath) {
    if (!json.is_object())
        throw DecodingError::typeMismatch(std::string(codingPath), "Expected to decode a dictionary for CIELab.");
    auto component = [&](const char* key) {
        auto it = json.find(key);
        if (it == json.end()) throw DecodingError::keyNotFound(json_reader::memberPath(codingPath, key));
        // Tested before the number check, which a null would also fail, so that it is reported as
        // a missing value.
        if (it->is_null()) throw DecodingError::valueNotFound(json_reader::memberPath(codingPath, key));
        if (!it->is_number())
            throw DecodingError::typeMismatch(json_reader::memberPath(codingPath, key), "Expected to decode a number.");
        return it->template get<double>();
    };
    // Separate statements fix the order, so with several bad components L is reported first;
    // constructor arguments in parentheses could be evaluated in any order.
    double L = component("L");
    double a = component("a");
    double b = component("b");
    return CIELab(L, a, b);
}

// The template's body is only in this file, so another JSON type needs its own line here to link.
template CIELab CIELab::fromJson(const nlohmann::json&, std::string_view);
template CIELab CIELab::fromJson(const nlohmann::ordered_json&, std::string_view);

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
