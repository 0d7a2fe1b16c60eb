/*
 * Translates a correction domain to and from its text, turns a curve round for the other domain,
 * and stores the choice in two places: a marker line inside curve text and a settings map keyed by
 * file path. Both stores spell the domain through rawValue and read text back through one exact,
 * case-sensitive parser, so renaming a word there would orphan data already written. Settings are
 * read and written as a whole map, with no state held here.
 */
#include "core/curves/correction_domain.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

std::string_view rawValue(CorrectionDomain domain) {
    return domain == CorrectionDomain::positive ? "positive" : "negative";
}

std::optional<CorrectionDomain> correctionDomainFromRawValue(std::string_view text) {
    if (text == "positive") return CorrectionDomain::positive;
    if (text == "negative") return CorrectionDomain::negative;
    return std::nullopt;
}

// {10, 20} becomes {100 - 20, 100 - 10} = {80, 90}, and a second flip restores the input. Lists
// shorter than two come back unchanged, so {7} stays {7} and is not inverted to 93.
std::vector<double> CorrectionCurveOrientation::flip(const std::vector<double>& c) {
    const std::size_t n = c.size();
    if (n < 2) return c;
    std::vector<double> result(n);
    for (std::size_t k = 0; k < n; ++k) result[k] = 100.0 - c[n - 1 - k];
    return result;
}

std::string CorrectionDomainMarker::line(CorrectionDomain domain) {
    return std::string(prefix) + std::string(rawValue(domain)) + "\n";
}

std::optional<CorrectionDomain> CorrectionDomainMarker::domain(std::string_view text) {
    // Unlike the written prefix this one ends at the colon, so a marker without the following
    // blank still matches.
    static constexpr std::string_view upperPrefix = "# PLM-DOMAIN:";
    for (std::string_view raw : splitLines(text, {.breaks = LineBreaks::unicodeLineBreaks})) {
        const std::string_view line = trimAscii(raw, kAsciiBlanks);
        if (line.size() < upperPrefix.size()) continue;
        if (asciiLowerCased(line.substr(0, upperPrefix.size())) != asciiLowerCased(upperPrefix)) continue;
        const std::string value = asciiLowerCased(trimAscii(line.substr(upperPrefix.size()), kAsciiBlanks));
        // An unknown word does not end the search; a later marker line can still decide.
        if (auto domain = correctionDomainFromRawValue(value)) return domain;
    }
    return std::nullopt;
}

std::map<std::string, std::string> CorrectionDomainMemory::storedDomains() {
    auto json = Settings::shared().getJson(settingsKey);
    std::map<std::string, std::string> result;
    if (!json || !json->is_object()) return result;
    for (auto it = json->begin(); it != json->end(); ++it) {
        // One value that is not a string discards the whole map, entries already copied included.
        // The next remember() then replaces the stored setting with its own entry alone.
        if (!it.value().is_string()) return {};
        result[it.key()] = it.value().get<std::string>();
    }
    return result;
}

std::string CorrectionDomainMemory::key(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // If the absolute path cannot be formed, the path as given is normalised instead, so a key is
    // still produced.
    if (ec) absolute = file;
    return absolute.lexically_normal().string();
}

void CorrectionDomainMemory::remember(CorrectionDomain domain, const std::filesystem::path& file) {
    auto stored = storedDomains();
    stored[key(file)] = std::string(rawValue(domain));
    Settings::shared().setStringMap(settingsKey, stored);
}

}  // namespace palomir
