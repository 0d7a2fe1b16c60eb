#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace palomir {

// Ink descriptors are a few dozen lines; anything larger is refused unread.
inline constexpr std::uint64_t inkDescriptorSizeLimit = 1u << 20;

// Reads a QuadToneRIP ink descriptor (key = value lines) into a settings dictionary
// with lower-cased keys. Never throws: a read error becomes rawFileContents.
class InkDescriptorParser {
public:
    using Settings = std::map<std::string, std::string>;

    explicit InkDescriptorParser(const std::filesystem::path& url);

    std::optional<std::string> fileName;
    std::optional<std::string> rawFileContents;
    std::optional<Settings> settings;

    static std::optional<Settings> parseSettings(const std::optional<std::string>& text);
};

struct InkSetting {
    std::string ink;
    double limit = 0;
    double value = 0;
};

struct CurveSetting {
    double highLight = 0;
    double shadow = 0;
    double gamma = 0;
    std::vector<std::pair<double, double>> curve;
    std::optional<std::string> curveULR;
};

class InkDescriptorSettings {
public:
    explicit InkDescriptorSettings(InkDescriptorParser::Settings settings);

    InkDescriptorParser::Settings settings;
    std::optional<std::vector<InkSetting>> grayInks;
    std::optional<std::vector<InkSetting>> toner1Inks;
    std::optional<std::vector<InkSetting>> toner2Inks;
    std::optional<CurveSetting> grayCurveSettings;
    std::optional<CurveSetting> toner1CurveSettings;
    std::optional<CurveSetting> toner2CurveSettings;

    // The gray inks in descriptor order. The count of "n_of_gray_parts" is trusted only
    // as far as there are settings to back it; a missing "gray_ink_i" is skipped.
    std::vector<InkSetting> readGrayInks() const;
};

}  // namespace palomir
