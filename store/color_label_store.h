#pragma once

#include <map>
#include <optional>
#include <string>

namespace palomir {

// An sRGB colour with components 0...1.
struct LabelColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    bool operator==(const LabelColor&) const = default;
};

// The seven colour labels of print jobs: swatches and names. The user's own names live in
// the settings under "VarnelColorLabelNames", keyed by the label number in decimal.
struct ColorLabelStore {
    static constexpr int labelCount = 7;
    static constexpr const char* settingsKey = "VarnelColorLabelNames";

    static std::optional<LabelColor> color(int label);
    static std::string defaultName(int label);
    static std::optional<std::string> customName(int label);
    static std::string displayName(int label);
    static void setCustomName(const std::optional<std::string>& name, int label);
    static std::map<std::string, std::string> customNames();
    static void mergeImportedNames(const std::map<std::string, std::string>& names);
};

}  // namespace palomir
