/*
 * Translates small numeric values of the printer setup: a model code into a header line, a
 * MediaType to and from a JSON integer, and an a, b pair into a tone class with a short label. The
 * three groups share no state.
 */
#include "core/printers/printer_models.h"

#include <cmath>

#include "core/quad/quad_data_file.h"
#include "platform/foundation/decoding_error.h"

namespace palomir {

std::string qtrHeaderLine(int channelCode) {
    // Codes are not table positions: 10 selects entry 4 and 13 selects entry 7. Code 8 and unknown
    // codes keep entry 3.
    size_t set = 3;  // the 8-ink set
    switch (channelCode) {
    case 4: set = 0; break;
    case 6: set = 1; break;
    case 7: set = 2; break;
    case 10: set = 4; break;
    case 11: set = 5; break;
    case 12: set = 6; break;
    case 13: set = 7; break;
    default: break;
    }
    return knownQuadInkSets()[set].headerLine;
}

namespace {

template <typename J>
MediaType mediaFromJson(const J& json) {
    if (!json.is_number_integer()) throw DecodingError::typeMismatch("", "MediaType must be an integer");
    auto v = json.template get<long long>();
    // Checked in the wide type before the cast, so a large number cannot wrap into 0 to 3.
    if (v < 0 || v > 3)
        throw DecodingError::dataCorrupted("",
                                           "Cannot initialize MediaType from invalid Int value " + std::to_string(v));
    return static_cast<MediaType>(v);
}

}  // namespace

void to_json(Json& json, MediaType media) { json = static_cast<int>(media); }
void from_json(const Json& json, MediaType& media) { media = mediaFromJson(json); }
void to_json(nlohmann::json& json, MediaType media) { json = static_cast<int>(media); }
void from_json(const nlohmann::json& json, MediaType& media) { media = mediaFromJson(json); }

int toneClass(double a, double b) {
    // Must come first: (1, -1) is class 0 here but would otherwise be class 3.
    if (std::fabs(a) <= 1 && std::fabs(b) <= 1) return 0;
    if (a > 0 && b > 0) return (a <= 4 && b <= 4) ? 1 : 2;
    if (a > 0 && b < 0) return 3;
    if (a < 0 && b < 0) return 4;
    if (a < 0 && b > 0) return 5;
    // Reached when one value is 0 and the other lies beyond 1, as in (3, 0), or when a NaN fails
    // the comparisons.
    return 6;
}

std::string toneClassLabel(int toneClass) {
    static const char* const labels[] = {"NT", "WN", "Sep", "Sel", "Cl", "Spl", "Cst"};
    if (toneClass < 0 || toneClass > 6) return {};
    return labels[toneClass];
}

}  // namespace palomir
