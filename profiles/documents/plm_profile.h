#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "core/quad/encoded_quad.h"

namespace palomir {

struct PLMInkProfileStruct;
struct PLMInkComponent;

// The role of one ink channel in a KCMY toning profile; stored as its raw string.
enum class KCMYInkType { gray, cyan, magenta, yellow, notUsed };

std::string_view rawValue(KCMYInkType type);
// Only the five raw strings convert.
std::optional<KCMYInkType> kcmyInkType(std::string_view raw);

// One entry of a blend preset.
struct BlendSetting {
    std::optional<std::string> componentName;
    std::optional<std::vector<double>> componentPercentages;
    friend bool operator==(const BlendSetting&, const BlendSetting&) = default;
};

// Preset name to its entries.
using BlendPresets = std::map<std::string, std::vector<BlendSetting>>;
using InkTypeDictionary = std::map<std::string, KCMYInkType>;

// One curve set with the Lab values its printed ramp measured. Shared by reference.
class PLM_InkComponent {
public:
    PLM_InkComponent() = default;
    explicit PLM_InkComponent(std::string name) : name(std::move(name)) {}
    // The record's "ink" is not kept.
    PLM_InkComponent(std::string name, const PLMInkComponent& component);

    std::string name;
    std::optional<std::vector<std::string>> inkList;
    std::optional<std::vector<CIELab>> labArray;
    std::optional<QuadCurveSet> curveArray;
    std::optional<std::string> notes;

    // Rows of at least three values give (row[0], row[1], row[2]); shorter rows are skipped.
    static std::vector<CIELab> labArrayFromRows(const std::vector<std::vector<double>>& rows);
};

// A toning profile: named ink components. Windows hold it by shared_ptr and edit it in place.
class PLM_Profile {
public:
    PLM_Profile() = default;
    explicit PLM_Profile(const PLMInkProfileStruct& profileStruct);

    std::optional<std::string> profileName;
    std::optional<std::vector<std::string>> inkList;
    int componentCount = 0;
    std::vector<std::shared_ptr<PLM_InkComponent>> inkComponents;
    std::optional<BlendPresets> presets;
    std::optional<int> printerModelCode;
    std::optional<QuadCurveSet> encodedQuad;
    InkTypeDictionary inkTypeDict;

    static const std::vector<std::string> inkListfor4Ink;
    static const std::vector<std::string> inkListfor6Ink;
    static const std::vector<std::string> inkListfor7Ink;
    static const std::vector<std::string> inkListfor8Ink;
    static const std::vector<std::string> inkListforPro10Ink;
    static const std::vector<std::string> inkListfor10Ink;

    // The QuadToneRIP channel-layout code of a marker list (4, 6, 7, 8, 10, 11, 12, 13);
    // the list must match one layout exactly, otherwise (or when absent) 8. Named apart
    // from the field printerModelCode, which C++ would not let share the name.
    static int printerModelCodeForInkList(const std::optional<std::vector<std::string>>& inkList);
};

// The read-only view the quad encoders of core/ read.
EncodableProfile encodableProfile(const PLM_Profile& profile);

// Canonical (NFC) form of a name; the text unchanged when it is not valid UTF-8.
std::string nfcNormalized(std::string_view text);

}  // namespace palomir
