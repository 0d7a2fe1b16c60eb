#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// Whether a digital-negative correction applies to the positive image or to the finished
// negative. Stored as its raw value, a JSON string.
enum class CorrectionDomain { positive, negative };

inline constexpr CorrectionDomain allCorrectionDomains[] = {CorrectionDomain::positive, CorrectionDomain::negative};

std::string_view rawValue(CorrectionDomain domain);
std::optional<CorrectionDomain> correctionDomainFromRawValue(std::string_view text);

template <class BasicJson>
void to_json(BasicJson& json, CorrectionDomain domain) {
    json = std::string(rawValue(domain));
}
template <class BasicJson>
void from_json(const BasicJson& json, CorrectionDomain& domain) {
    if (!json.is_string()) throw std::invalid_argument("CorrectionDomain must be a string");
    auto parsed = correctionDomainFromRawValue(json.template get<std::string>());
    if (!parsed) throw std::invalid_argument("Cannot initialize CorrectionDomain from invalid String value");
    domain = *parsed;
}

struct CorrectionCurveOrientation {
    // The same correction seen from the other domain: mirrored end for end and inverted.
    static std::vector<double> flip(const std::vector<double>& curve);
};

struct CorrectionDomainMarker {
    static constexpr std::string_view prefix = "# PLM-DOMAIN: ";
    // The marker line a writer puts in a curve file, line feed included.
    static std::string line(CorrectionDomain domain);
    // The first marker line with a known value decides; case-insensitive.
    static std::optional<CorrectionDomain> domain(std::string_view text);
};

// The domain the user last chose for each curve file, in the settings.
struct CorrectionDomainMemory {
    static constexpr const char* settingsKey = "CorrectionDomainByPath";
    static std::map<std::string, std::string> storedDomains();
    static void remember(CorrectionDomain domain, const std::filesystem::path& file);
    // The key a file is remembered under: absolute and lexically normal, links not resolved.
    static std::string key(const std::filesystem::path& file);
};

}  // namespace palomir
